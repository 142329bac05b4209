'use strict';
// A small socketcand client in raw mode for the interoperability tests: it
// carries the npm canopen stack's messages ({ id, data }) to and from a bus
// that `tessaly can serve` offers. Only the transport is ours; the CANopen
// logic on top is the independent stack's.
const net = require('net');

function formatSend({ id, data }) {
    const bytes = [...data].map((b) => b.toString(16).toUpperCase().padStart(2, '0'));
    const ident = id > 0x7FF ? id.toString(16).toUpperCase().padStart(8, '0')
        : id.toString(16).toUpperCase().padStart(3, '0');
    return `< send ${ident} ${data.length}${bytes.map((b) => ' ' + b).join('')} >`;
}

function parseFrame(words) {
    // "frame ID SECONDS.MICROS HEX"
    const id = parseInt(words[1], 16);
    const hex = words.slice(3).join('');
    return { id, data: Buffer.from(hex, 'hex') };
}

// Resolves with { send(message), close(), onFrame } once the bus is open in
// raw mode; rejects on a refused connection or an unexpected answer.
function connect(host, port, channel = 'can0', timeoutMs = 5000) {
    return new Promise((resolve, reject) => {
        const socket = net.connect({ host, port });
        socket.setNoDelay(true);
        const steps = [['hi', `< open ${channel} >`], ['ok', '< rawmode >'], ['ok', null]];
        let buffer = '';
        const bus = {
            onFrame: () => {},
            send: (m) => socket.write(formatSend(m)),
            close: () => socket.destroy(),
        };
        const timer = setTimeout(() => {
            socket.destroy();
            reject(new Error(`socketcand ${host}:${port}: no greeting within ${timeoutMs} ms`));
        }, timeoutMs);
        socket.on('error', (e) => {
            clearTimeout(timer);
            reject(e);
        });
        socket.on('data', (chunk) => {
            buffer += chunk.toString('ascii');
            for (;;) {
                const start = buffer.indexOf('<');
                const end = buffer.indexOf('>');
                if (start < 0 || end < 0) break;
                const words = buffer.slice(start + 1, end).trim().split(/\s+/);
                buffer = buffer.slice(end + 1);
                if (steps.length > 0) {
                    const [expected, reply] = steps.shift();
                    if (words[0] !== expected) {
                        clearTimeout(timer);
                        socket.destroy();
                        reject(new Error(`socketcand: expected ${expected}, got ${words.join(' ')}`));
                        return;
                    }
                    if (reply) socket.write(reply);
                    if (steps.length === 0) {
                        clearTimeout(timer);
                        resolve(bus);
                    }
                } else if (words[0] === 'frame') {
                    bus.onFrame(parseFrame(words));
                } else if (words[0] === 'error') {
                    process.stderr.write(`socketcand server: ${words.join(' ')}\n`);
                }
            }
        });
    });
}

module.exports = { connect, formatSend };
