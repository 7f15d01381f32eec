// A minimal stand-in for a web page, run by Node.js: the document that the
// injected script and js2native use, the page functions that answers call,
// and a browser's escaping of the addresses frames load.
//
//   node page_stand_in.js script1.js [script2.js ...]
//
// Runs each file in the page's global scope, in order, and prints one JSON
// object: {"navigations": [frame addresses as the browser would request
// them], "answers": [{"function", "text", "value"}], "errors": [texts]}.
'use strict';

const fs = require('fs');
const vm = require('vm');

const out = { navigations: [], answers: [], errors: [] };

// What a browser escapes in the address of a non-special scheme: controls,
// space, double quote, angle brackets and everything outside ASCII.
function browserEscape(url) {
  let escaped = '';
  for (const ch of url) {
    const cp = ch.codePointAt(0);
    if (cp <= 0x20 || cp >= 0x7f || ch === '"' || ch === '<' || ch === '>') {
      escaped += Buffer.from(ch, 'utf8')
        .toString('hex')
        .toUpperCase()
        .replace(/(..)/g, '%$1');
    } else {
      escaped += ch;
    }
  }
  return escaped;
}

class Element {
  constructor(tagName) {
    this.tagName = String(tagName).toUpperCase();
    this.style = {};
    this.childNodes = [];
    this.parentNode = null;
    this.text = '';
  }
  setAttribute(name, value) {
    this[name] = String(value);
  }
  appendChild(child) {
    child.parentNode = this;
    this.childNodes.push(child);
    attached(child);
    return child;
  }
  removeChild(child) {
    this.childNodes = this.childNodes.filter((c) => c !== child);
    child.parentNode = null;
    return child;
  }
}

// A frame starts loading and a script runs when it joins the document.
function attached(element) {
  if (element.tagName === 'IFRAME' && element.src !== undefined) {
    out.navigations.push(browserEscape(String(element.src)));
  }
  if (element.tagName === 'SCRIPT') {
    vm.runInThisContext(element.text || element.textContent || '');
  }
}

const head = new Element('head');
const body = new Element('body');
globalThis.document = {
  title: 'stand-in page',
  head,
  body,
  createElement: (tagName) => new Element(tagName),
  getElementsByTagName: (tagName) => {
    const name = String(tagName).toLowerCase();
    if (name === 'head') return [head];
    if (name === 'body') return [body];
    return [];
  },
};

// The page's functions that the native side answers through.
for (const name of ['getUserInfoBack', 'getSeriorUserInfoBack', 'makeOrderBack']) {
  globalThis[name] = function (text) {
    out.answers.push({ function: name, text, value: JSON.parse(text) });
  };
}
globalThis._jsInserted = function () {
  out.answers.push({ function: '_jsInserted' });
};

for (const file of process.argv.slice(2)) {
  try {
    vm.runInThisContext(fs.readFileSync(file, 'utf8'), { filename: file });
  } catch (error) {
    out.errors.push(String(error));
  }
}
process.stdout.write(JSON.stringify(out));
