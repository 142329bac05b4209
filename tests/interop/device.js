'use strict';
// An independent CANopen device (npm canopen's Device) on the served bus, for
// our master to talk to: node NODE with short and long values, heartbeat,
// and an emergency raised when it is started.
//   node device.js HOST PORT NODE
const { Device, DataType, AccessType } = require('canopen');
const { connect } = require('./socketcand');

const [host, port, nodeText] = process.argv.slice(2);
const node = parseInt(nodeText, 10);

async function main() {
    const bus = await connect(host, parseInt(port, 10));
    const device = new Device({ id: node, enableLss: false });
    const eds = device.eds;
    eds.addSdoServerParameter(0, 0x580 + node, 0x600 + node);
    eds.addEntry(0x2000, {
        parameterName: 'Short value', dataType: DataType.UNSIGNED32,
        accessType: AccessType.READ_WRITE, defaultValue: 0x12345678,
    });
    eds.addEntry(0x2001, {
        parameterName: 'Long value', dataType: DataType.VISIBLE_STRING,
        accessType: AccessType.READ_WRITE, defaultValue: 'An independent CANopen device',
    });
    eds.addEntry(0x2002, {
        parameterName: 'Word', dataType: DataType.UNSIGNED16,
        accessType: AccessType.READ_WRITE, defaultValue: 0,
    });
    eds.setHeartbeatProducerTime(100);
    eds.setEmcyCobId(0x80 + node);

    device.on('message', (m) => bus.send(m));
    bus.onFrame = (m) => device.receive(m);
    device.nmt.on('changeState', (state) => {
        process.stderr.write(`device ${node}: NMT state ${state}\n`);
        // 5 is operational (the heartbeat's value for it).
        if (state === 5) device.emcy.write(0x1000, Buffer.from([1, 2, 3, 4, 5]));
    });
    device.start();
    process.stdout.write('ready\n');
    const stop = () => {
        device.stop();
        bus.close();
        process.exit(0);
    };
    process.on('SIGTERM', stop);
    process.on('SIGINT', stop);
}

main().catch((e) => {
    process.stderr.write(`device: ${e.stack || e}\n`);
    process.exit(1);
});
