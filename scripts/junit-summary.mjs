// Adds up JUnit XML reports: prints "Summary: N passed, N failed, N skipped".
import { readFileSync } from 'node:fs';

let passed = 0;
let failed = 0;
let skipped = 0;
for (const file of process.argv.slice(2)) {
  const xml = readFileSync(file, 'utf8');
  // Each <testcase ...>...</testcase> or <testcase .../>.
  for (const match of xml.matchAll(/<testcase\b[^>]*?(\/>|>([\s\S]*?)<\/testcase>)/g)) {
    const body = match[2] ?? '';
    if (/<(failure|error)\b/.test(body)) failed += 1;
    else if (/<skipped\b/.test(body)) skipped += 1;
    else passed += 1;
  }
}
if (passed + failed === 0) {
  console.log('Summary: 0 passed, 1 failed (no test reported a result)');
  process.exit(1);
}
console.log(`Summary: ${passed} passed, ${failed} failed, ${skipped} skipped`);
