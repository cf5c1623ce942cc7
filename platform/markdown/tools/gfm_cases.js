// Turns the GFM test suite's cases into the plain data file our suite runner reads: per case a
// line "case <example> <markdown bytes> <html bytes> <section>", then the markdown, then the HTML.
const fs = require('fs');
const [, , input, output] = process.argv;
const suite = require(input).default;
const parts = [];
for (const c of suite.testCases) {
  const md = Buffer.from(c.markdown, 'utf8');
  const html = Buffer.from(c.html, 'utf8');
  parts.push(Buffer.from(`case ${c.example} ${md.length} ${html.length} ${c.section}\n`, 'utf8'), md, html);
}
fs.writeFileSync(output, Buffer.concat(parts));
