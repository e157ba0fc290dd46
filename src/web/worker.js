// The page's worker: one WebAssembly core (createKvaloCore, the script before
// this one) that runs `kvalo` as the command line does, one run at a time, so
// that the page stays responsive however long the data file is.
//
// The data file goes into the core's in-memory file system under its own
// name, and the three outputs onto devices whose writes come here as they
// happen: nothing gathers in the core, the bytes go out in blobs. After each
// data set the core calls onDataSet: what the HTML page got since the last
// call is that data set's section.
//
// Messages in: {type: 'run', id, options: [arguments], file: File} or
// {type: 'run', id, options, entry: {label, rows: [[size, tested, positive]]}}.
// Messages out: {type: 'ready', style}, then for each run {type: 'section'},
// {type: 'progress'} and at last {type: 'done'} (see finish()).
'use strict';

// Sections of a data file shown in the page as they come; the rest are in
// the downloads.
const SHOWN_SECTIONS = 20;
// Progress is told at most this often (ms).
const PROGRESS_INTERVAL = 100;
// Output bytes are kept in blobs of about this size, so that a long run's
// outputs do not stay in the worker's memory.
const BLOB_BYTES = 8 << 20;
// At most this much of the report file's text is shown in the page.
const SHOWN_REPORT_BYTES = 1 << 20;
// The data file of an entered data set, as the command line would be given it.
const ENTRY_FILE_NAME = 'entered.dat';

const DATA_FOLDER = '/data';
const OUT_FOLDER = '/out';
const OUTPUTS = ['report', 'csv', 'html'];
const MEDIA_TYPES = {report: 'text/plain', csv: 'text/csv', html: 'text/html'};

// One output's bytes as they arrive: the first ones kept as they are (the
// page shows them), all of them gathered into blobs.
class Collected {
  constructor(type) {
    this.type = type;
    this.blobs = [];
    this.parts = [];
    this.pendingBytes = 0;
    this.size = 0;
  }

  add(bytes) {
    this.parts.push(bytes);
    this.pendingBytes += bytes.length;
    this.size += bytes.length;
    if (this.pendingBytes >= BLOB_BYTES) this.seal();
  }

  seal() {
    if (this.parts.length === 0) return;
    this.blobs.push(new Blob(this.parts));
    this.parts = [];
    this.pendingBytes = 0;
  }

  blob() {
    this.seal();
    return new Blob(this.blobs, {type: this.type});
  }
}

// What one run collects, and what it tells the page while it goes.
class RunSink {
  constructor(id, showAllSections) {
    this.id = id;
    this.showAllSections = showAllSections;
    this.outputs = {};
    for (const name of OUTPUTS) this.outputs[name] = new Collected(MEDIA_TYPES[name]);
    this.reportStart = [];  // the report's first bytes, for the page's text box
    this.reportStartBytes = 0;
    this.htmlSinceDataSet = [];  // the HTML page's bytes since the last data set
    this.dataSets = 0;
    this.bytesRead = 0;
    this.dataBytes = 0;
    this.lastProgress = 0;
  }

  write(name, bytes) {
    this.outputs[name].add(bytes);
    if (name === 'html') this.htmlSinceDataSet.push(bytes);
    if (name === 'report' && this.reportStartBytes < SHOWN_REPORT_BYTES) {
      this.reportStart.push(bytes);
      this.reportStartBytes += bytes.length;
    }
  }

  takeHtml() {
    const text = decoded(this.htmlSinceDataSet);
    this.htmlSinceDataSet = [];
    return text;
  }

  dataSetDone() {
    ++this.dataSets;
    if (this.showAllSections || this.dataSets <= SHOWN_SECTIONS) {
      postMessage({type: 'section', id: this.id, number: this.dataSets, html: this.takeHtml()});
    } else {
      this.htmlSinceDataSet = [];
    }
    const now = Date.now();
    if (now - this.lastProgress >= PROGRESS_INTERVAL) {
      this.lastProgress = now;
      postMessage({type: 'progress', id: this.id, dataSets: this.dataSets,
                   fraction: this.dataBytes > 0 ? this.bytesRead / this.dataBytes : 1});
    }
  }
}

function decoded(parts) {
  const decoder = new TextDecoder('utf-8');
  let text = '';
  for (const part of parts) text += decoder.decode(part, {stream: true});
  return text + decoder.decode();
}

let core = null;
let sink = null;
const waiting = [];

// The three outputs as devices: a write hands its bytes to the run's sink.
function makeOutputDevices() {
  const FS = core.FS;
  FS.mkdir(OUT_FOLDER);
  FS.mkdir(DATA_FOLDER);
  let major = 64;
  for (const name of OUTPUTS) {
    const device = FS.makedev(major++, 0);
    FS.registerDevice(device, {
      open() {},
      close() {},
      read() { return 0; },
      write(stream, buffer, offset, length) {
        if (sink) sink.write(name, buffer.slice(offset, offset + length));
        return length;
      },
    });
    FS.mkdev(`${OUT_FOLDER}/${name}`, 0o666, device);
  }
}

// The name a data file is given to the command line under: its own, or with
// .DAT when it has no extension, which the command line would add itself.
function dataFileName(name) {
  for (let i = name.length - 1; i >= 0; --i) {
    if (name[i] === '.') return name;
    if (name[i] === ']') break;
  }
  return `${name}.DAT`;
}

// A data set typed into the page as the data file the command line reads.
function entryText(label, rows) {
  const column = (k) => rows.map((row) => row[k]).join(' ');
  return `${label.replace(/[\r\n]+/g, ' ')}\n${rows.length}\n${column(0)}\n${column(2)}\n${column(1)}\n:\n`;
}

function putDataFile(name, bytes) {
  const FS = core.FS;
  for (const old of FS.readdir(DATA_FOLDER))
    if (old !== '.' && old !== '..') FS.unlink(`${DATA_FOLDER}/${old}`);
  const path = `${DATA_FOLDER}/${name}`;
  FS.writeFile(path, bytes);
  // Reads of the data file tell how far the run is.
  const node = FS.lookupPath(path).node;
  const read = node.stream_ops.read;
  node.stream_ops = Object.assign({}, node.stream_ops, {
    read(stream, buffer, offset, length, position) {
      const count = read(stream, buffer, offset, length, position);
      if (sink) sink.bytesRead = position + count;
      return count;
    },
  });
  FS.chdir(DATA_FOLDER);
}

// `kvalo OPTIONS -o ... --csv ... --html ... -- NAME`; the exit status and
// what the run wrote on standard error.
function runCore(options, name) {
  const args = ['kvalo', ...options, '-o', `${OUT_FOLDER}/report`, '--csv', `${OUT_FOLDER}/csv`,
                '--html', `${OUT_FOLDER}/html`, '--', name];
  const pointers = args.map((arg) => {
    const size = core.lengthBytesUTF8(arg) + 1;
    const pointer = core._malloc(size);
    core.stringToUTF8(arg, pointer, size);
    return pointer;
  });
  const argv = core._malloc(4 * pointers.length);
  pointers.forEach((pointer, i) => { core.HEAPU32[(argv >> 2) + i] = pointer; });
  let status;
  try {
    status = core._kvaloRun(args.length, argv);
  } finally {
    for (const pointer of pointers) core._free(pointer);
    core._free(argv);
  }
  const errors = core._kvaloStandardError();
  const length = core._kvaloStandardErrorLength();
  return {status, standardError: new TextDecoder().decode(core.HEAPU8.slice(errors, errors + length))};
}

// The first row at which the rows fault as all of them do: the rows are read
// one after the other, each checked as it is read, so a fault that the first
// N rows alone already give lies in row N. 0 when none does.
function faultRow(label, rows, options, faultText) {
  const firstLine = faultText.split('\n').find((line) => line.trim() !== '') || '';
  const previous = sink;
  try {
    for (let n = 1; n < rows.length; ++n) {
      sink = null;
      putDataFile(ENTRY_FILE_NAME, new TextEncoder().encode(entryText(label, rows.slice(0, n))));
      const {status, standardError} = runCore(options, ENTRY_FILE_NAME);
      if (status === 1 && standardError.includes(firstLine)) return n;
    }
  } finally {
    sink = previous;
  }
  return rows.length;
}

async function run(message) {
  const entry = message.entry;
  let name;
  let bytes;
  if (entry) {
    name = ENTRY_FILE_NAME;
    bytes = new TextEncoder().encode(entryText(entry.label, entry.rows));
  } else {
    name = dataFileName(message.file.name);
    bytes = new Uint8Array(await message.file.arrayBuffer());
  }
  sink = new RunSink(message.id, Boolean(entry));
  putDataFile(name, bytes);
  sink.dataBytes = bytes.length;
  const started = performance.now();
  const {status, standardError} = runCore(message.options, name);
  const seconds = (performance.now() - started) / 1000;
  const done = sink;
  sink = null;
  const result = {
    type: 'done',
    id: message.id,
    status,
    standardError,
    dataSets: done.dataSets,
    seconds,
    dataFileName: name,
    tail: done.takeHtml(),  // what the HTML page got after the last data set
    reportText: decoded(done.reportStart),
    reportComplete: done.outputs.report.size <= SHOWN_REPORT_BYTES,
    downloads: {},
  };
  for (const output of OUTPUTS) result.downloads[output] = done.outputs[output].blob();
  if (entry && status === 1) result.faultRow = faultRow(entry.label, entry.rows, message.options, standardError);
  postMessage(result);
}

// One run after the other: a run never starts inside another.
let running = Promise.resolve();
function handle(message) {
  if (message.type !== 'run') return;
  running = running.then(() => run(message)).catch((error) => {
    sink = null;
    postMessage({type: 'failed', id: message.id, text: String(error && error.stack || error)});
  });
}

onmessage = (event) => {
  if (core) handle(event.data);
  else waiting.push(event.data);
};

createKvaloCore({
  onDataSet() { if (sink) sink.dataSetDone(); },
  print() {},
  printErr() {},
}).then((module) => {
  core = module;
  makeOutputDevices();
  postMessage({type: 'ready', style: core.UTF8ToString(core._kvaloPageStyle())});
  for (const message of waiting.splice(0)) handle(message);
});
