// For the test suite: reads diagnostics with the extension's problem matcher
// and prints, for each line it matches, the file, line, severity, message and code
// it finds, separated by tabs ("" for a group that did not take part).
//   node match.js <diagnostics>
'use strict';
const fs = require('fs');
const path = require('path');

const manifest = JSON.parse(fs.readFileSync(path.join(__dirname, '..', 'package.json'), 'utf8'));
const pattern = manifest.contributes.problemMatchers[0].pattern;
const regexp = new RegExp(pattern.regexp);

const out = [];
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  const match = regexp.exec(line);
  if (!match) continue;
  const field = (group) => match[pattern[group]] || '';
  out.push([field('file'), field('line'), field('severity'), field('message'), field('code')].join('\t'));
}
process.stdout.write(out.join('\n') + '\n');
