// Runs the protocol's classic JavaScript client (a jQuery plug-in) in a jsdom window against a hub:
// connects, calls "Version", waits for a server event, sees a method error and stops.
// Usage: node classic_client.js <hub address> <path of jquery.signalR.js>
// Prints one line per step; exits 0 when every step passed.
'use strict';

const fs = require('fs');
const path = require('path');

// Debian's jsdom and jQuery (NODE_PATH), never a copy fetched beside the plug-in.
const debian = (name) => require(path.join(process.env.NODE_PATH || '/usr/share/nodejs', name));
const { JSDOM } = debian('jsdom');

const address = process.argv[2];
const plugin = process.argv[3];
const dom = new JSDOM('<!DOCTYPE html><html><head></head><body></body></html>', {
    url: address + '/',
    runScripts: 'outside-only',
});
const window = dom.window;
window.jQuery = debian('jquery')(window);
window.eval(fs.readFileSync(plugin, 'utf8'));
const $ = window.jQuery;

const timer = setTimeout(() => {
    console.log('timed out');
    process.exit(2);
}, 20000);

function finish(code) {
    clearTimeout(timer);
    setTimeout(() => process.exit(code), 500);
}

const connection = $.hubConnection(address + '/signalr', { useDefaultPath: false });
const hub = connection.createHubProxy('KR2Hub');
let version = null;
let event = null;
let failed = null;

function check() {
    if (version === null || event === null || failed === null)
        return;
    console.log('stopping');
    connection.stop();
    finish(0);
}

hub.on('KR2Event', (message) => {
    event = message;
    console.log('event ' + message);
    check();
});

connection
    .start({ transport: 'webSockets' })
    .done(() => {
        console.log('connected ' + connection.transport.name);
        hub.invoke('Version')
            .done((text) => {
                version = text;
                console.log('version ' + text);
                hub.invoke('NoSuchMethod', 1, 'two')
                    .done(() => {
                        console.log('no error for an unknown method');
                        finish(1);
                    })
                    .fail((error) => {
                        failed = error.message;
                        console.log('error ' + error.message);
                        check();
                    });
            })
            .fail((error) => {
                console.log('version failed ' + error.message);
                finish(1);
            });
    })
    .fail((error) => {
        console.log('start failed ' + error.message);
        finish(1);
    });
