// For the test suite: tokenizes a source with the extension's grammar through
// the TextMate engine of VS Code and prints one token a line, separated by
// tabs: line, column (both from 1), text, scopes.
//   node tokenize.js <source>
'use strict';
const fs = require('fs');
const path = require('path');
const textmate = require('vscode-textmate');
const oniguruma = require('vscode-oniguruma');

const grammarPath = path.join(__dirname, '..', 'syntaxes', 'vistac.tmLanguage.json');

// The engine with the regular expressions of VS Code.
async function loadRegistry() {
  const wasm = fs.readFileSync(require.resolve('vscode-oniguruma/release/onig.wasm'));
  await oniguruma.loadWASM(wasm.buffer.slice(wasm.byteOffset, wasm.byteOffset + wasm.byteLength));
  return new textmate.Registry({
    onigLib: Promise.resolve({
      createOnigScanner: (patterns) => new oniguruma.OnigScanner(patterns),
      createOnigString: (text) => new oniguruma.OnigString(text),
    }),
    loadGrammar: async () => textmate.parseRawGrammar(fs.readFileSync(grammarPath, 'utf8'), grammarPath),
  });
}

// Prints the tokens of every line of the source.
async function main() {
  const grammar = await (await loadRegistry()).loadGrammar('source.vistac');
  const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
  let state = textmate.INITIAL;
  const out = [];
  lines.forEach((line, index) => {
    const result = grammar.tokenizeLine(line, state);
    for (const token of result.tokens) {
      const text = line.substring(token.startIndex, token.endIndex);
      out.push(`${index + 1}\t${token.startIndex + 1}\t${text}\t${token.scopes.join(' ')}`);
    }
    state = result.ruleStack;
  });
  process.stdout.write(out.join('\n') + '\n');
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
