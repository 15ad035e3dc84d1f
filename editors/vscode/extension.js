// The VISTAC extension: starts the language server vistac-lsp through VS
// Code's language client for every VISTAC source, with the settings
// vistac.serverPath, vistac.includePath and vistac.warnings.
'use strict';
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

// The server's settings as the server reads them.
function serverSettings() {
  const config = vscode.workspace.getConfiguration('vistac');
  return { vistac: { includePath: config.get('includePath', []), warnings: config.get('warnings', true) } };
}

function activate(context) {
  const command = vscode.workspace.getConfiguration('vistac').get('serverPath', 'vistac-lsp') || 'vistac-lsp';
  const serverOptions = { command, args: ['--stdio'] };
  const clientOptions = {
    documentSelector: [{ scheme: 'file', language: 'vistac' }, { scheme: 'untitled', language: 'vistac' }],
    initializationOptions: serverSettings(),
    synchronize: { configurationSection: 'vistac' },
  };
  client = new LanguageClient('vistac', 'VISTAC', serverOptions, clientOptions);
  client.start();
  context.subscriptions.push({ dispose: () => (client ? client.stop() : undefined) });
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
