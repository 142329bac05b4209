'use strict';
// An independent CANopen master (npm canopen's SdoClient) against the
// emulated modules that `tessaly can serve` offers.
//   node sdo_client.js HOST PORT EXPECTED_NAME_OF_NODE_10 SROM_ENTRY_NAME SROM_ENTRY_TEXT
// Prints one line per check and "N passed, M failed"; exits 1 on a failure.
const { Device, DataType } = require('canopen');
const { connect } = require('./socketcand');

const [host, port, motorName, sromName, sromText] = process.argv.slice(2);
const timeout = 2000;
let passed = 0;
let failed = 0;

function check(what, ok, detail) {
    if (ok) passed += 1;
    else failed += 1;
    process.stdout.write(`${ok ? 'ok  ' : 'FAIL'} ${what}${detail ? ': ' + detail : ''}\n`);
}

const trimZero = (s) => s.replace(/\0+$/, '');

async function main() {
    const bus = await connect(host, parseInt(port, 10));
    const seen = [];
    const master = new Device({ id: 0x7F, enableLss: false });
    for (const node of [8, 10])
        master.eds.addSdoClientParameter(node, 0x600 + node, 0x580 + node);
    master.on('message', (m) => bus.send(m));
    bus.onFrame = (m) => {
        seen.push(m);
        master.receive(m);
    };
    master.start();
    const sdo = master.sdo;
    const upload = (serverId, index, subIndex, dataType) =>
        sdo.upload({ serverId, index, subIndex, dataType, timeout });
    const download = (serverId, index, subIndex, data, dataType) =>
        sdo.download({ serverId, index, subIndex, data, dataType, timeout });

    // The device name: longer than 4 bytes, so a segmented upload.
    const name = await upload(10, 0x1008, 0, DataType.VISIBLE_STRING);
    check('device name of node 10', trimZero(name) === motorName, JSON.stringify(name));
    const initiate = seen.find((m) => m.id === 0x58A && m.data.readUInt16LE(1) === 0x1008);
    check('it came segmented', initiate && (initiate.data[0] & 0xE2) === 0x40,
        initiate && initiate.data.toString('hex'));
    const detection = await upload(8, 0x1008, 0, DataType.VISIBLE_STRING);
    check('device name of node 8', trimZero(detection).length > 0, JSON.stringify(detection));

    // A parameter written and read back: the SROM device to read.
    await download(10, 0x2050, 2, 1, DataType.UNSIGNED8);
    const chosen = await upload(10, 0x2050, 2, DataType.UNSIGNED8);
    check('0x2050/2 written 1 reads back 1', chosen === 1, String(chosen));

    // An SROM entry through the module's own objects: wait until the table
    // is loaded, choose entry 0, read its name, type and value.
    let loading = 1;
    for (let i = 0; i < 40 && loading !== 0; ++i) {
        loading = await upload(10, 0x2050, 3, DataType.UNSIGNED8);
        if (loading !== 0) await new Promise((r) => setTimeout(r, 50));
    }
    check('SROM table loaded', loading === 0, String(loading));
    await download(10, 0x2051, 1, 0, DataType.UNSIGNED16);
    const entryName = await upload(10, 0x2051, 2, DataType.VISIBLE_STRING);
    check('SROM entry 0 name', trimZero(entryName) === sromName, JSON.stringify(entryName));
    const type = await upload(10, 0x2051, 3, DataType.UNSIGNED8);
    check('SROM entry 0 type is STR (9)', type === 9, String(type));
    const value = await upload(10, 0x2052, 9, DataType.VISIBLE_STRING);
    check('SROM entry 0 value', trimZero(value) === sromText, JSON.stringify(value));

    // A missing object: the node aborts with 0x06020000.
    try {
        await upload(10, 0x2FFF, 0);
        check('missing object aborted', false, 'it answered');
    } catch (e) {
        check('missing object aborted with 0x06020000', e.code === 0x06020000,
            `${e.message} (code ${e.code})`);
    }

    master.stop();
    bus.close();
}

main().catch((e) => {
    check('no exception', false, e.stack || String(e));
}).finally(() => {
    process.stdout.write(`${passed} passed, ${failed} failed\n`);
    process.exit(failed === 0 && passed > 0 ? 0 : 1);
});
