// For the test suite: checks the extension without VS Code, whose `vscode`
// module exists only inside the editor. The manifest starts the extension
// for VISTAC sources, names its entry point, declares the three settings
// the code reads, pins the language client exactly and its lock file holds
// that version; the code takes the client from vscode-languageclient/node
// and starts the server from vistac.serverPath. Prints "ok" or the faults.
//   node manifest.js
'use strict';
const fs = require('fs');
const path = require('path');

const root = path.join(__dirname, '..');
const manifest = JSON.parse(fs.readFileSync(path.join(root, 'package.json'), 'utf8'));
const lock = JSON.parse(fs.readFileSync(path.join(root, 'package-lock.json'), 'utf8'));
const faults = [];
const check = (ok, fault) => ok || faults.push(fault);

const language = manifest.contributes.languages[0].id;
check((manifest.activationEvents || []).includes('onLanguage:' + language), 'not activated for ' + language);
check(manifest.main && fs.existsSync(path.join(root, manifest.main)), 'no entry point ' + manifest.main);
const code = manifest.main ? fs.readFileSync(path.join(root, manifest.main), 'utf8') : '';
const settings = (manifest.contributes.configuration || {}).properties || {};
const types = { 'vistac.serverPath': 'string', 'vistac.includePath': 'array', 'vistac.warnings': 'boolean' };
for (const [name, type] of Object.entries(types)) {
  check(settings[name] && settings[name].type === type, `setting ${name} is not declared as ${type}`);
  check(code.includes(`'${name.split('.')[1]}'`), `the code does not read ${name}`);
}
for (const name of Object.keys(settings)) check(name in types, 'a setting the code does not read: ' + name);
const pinned = (manifest.dependencies || {})['vscode-languageclient'];
check(/^\d+\.\d+\.\d+$/.test(pinned || ''), 'vscode-languageclient is not pinned exactly: ' + pinned);
const locked = (lock.packages || {})['node_modules/vscode-languageclient'];
check(locked && locked.version === pinned, 'the lock file does not hold vscode-languageclient ' + pinned);
check(/require\('vscode-languageclient\/node'\)/.test(code), 'the client is not vscode-languageclient/node');
check(/require\('vscode'\)/.test(code), 'the code does not use the editor\'s API');
check(/exports\s*=\s*\{\s*activate,\s*deactivate\s*\}/.test(code), 'activate and deactivate are not exported');
const engine = (manifest.engines || {}).vscode || '';
const clientEngine = locked && locked.engines ? locked.engines.vscode : '';
check(!clientEngine || engine === clientEngine, `engines.vscode ${engine} is not the client's ${clientEngine}`);
const installed = path.join(root, 'node_modules', 'vscode-languageclient', 'package.json');
if (fs.existsSync(installed)) check(JSON.parse(fs.readFileSync(installed, 'utf8')).version === pinned, 'npm ci installed another client');
process.stdout.write(faults.length ? faults.join('\n') + '\n' : 'ok\n');
