// For the test suite: drives vistac-lsp with VS Code's JSON-RPC library, as
// the extension's client does: initialize, open a source, change it three
// times at once, then read the diagnostics of the last text, a hover and a
// completion; shutdown and exit. Prints one line per finding.
//   node drive.js <vistac-lsp> <folder>
'use strict';
const { spawn } = require('child_process');
const path = require('path');
const rpc = require('vscode-jsonrpc/node');

const [server, folder] = process.argv.slice(2);
const uri = 'file://' + path.join(folder, 'driven.vsc');
const child = spawn(server, ['--stdio'], { cwd: folder, stdio: ['pipe', 'pipe', 'inherit'] });
const connection = rpc.createMessageConnection(new rpc.StreamMessageReader(child.stdout), new rpc.StreamMessageWriter(child.stdin));
const out = [];
let settle;
const lastDiagnostics = new Promise((resolve) => (settle = resolve));

connection.onNotification('textDocument/publishDiagnostics', (params) => {
  out.push('diagnostics ' + params.version + ': ' + params.diagnostics.map((d) => `${d.range.start.line}:${d.code}:${d.message}`).join(' | '));
  if (params.version === 4) settle();
});

async function main() {
  connection.listen();
  const init = await connection.sendRequest('initialize', { processId: process.pid, rootUri: null, capabilities: {} });
  out.push('server ' + init.serverInfo.name);
  connection.sendNotification('initialized', {});
  const doc = { uri, languageId: 'vistac', version: 1, text: 'ID 0\n' };
  connection.sendNotification('textDocument/didOpen', { textDocument: doc });
  for (const [version, text] of [[2, 'ID 1\nFoo\n'], [3, 'ID 1\nBar\n'], [4, 'ID 1\nSection 9\nLatRange 47d30mN 47d35mN\n']])
    connection.sendNotification('textDocument/didChange', { textDocument: { uri, version }, contentChanges: [{ text }] });
  await lastDiagnostics;
  const hover = await connection.sendRequest('textDocument/hover', { textDocument: { uri }, position: { line: 2, character: 2 } });
  out.push('hover ' + hover.contents.value.split('\n')[0]);
  const completion = await connection.sendRequest('textDocument/completion', { textDocument: { uri }, position: { line: 3, character: 0 } });
  out.push('completion ' + completion.items.map((i) => i.label).join(' '));
  await connection.sendRequest('shutdown');
  connection.sendNotification('exit');
  child.on('exit', (code) => {
    out.push('exit ' + code);
    process.stdout.write(out.join('\n') + '\n');
    process.exit(0);
  });
}

main().catch((error) => {
  process.stdout.write(out.join('\n') + '\nfailed: ' + error + '\n');
  process.exit(1);
});
