// The page: a form for one data set and a data file opened from disk, both
// analysed by `kvalo` itself, compiled to WebAssembly and run in a worker;
// the results shown as the HTML page shows them, the report file's text, and
// the three files to download, byte for byte what the command line writes.
// Text from the user or a file is only ever set as text, never as markup;
// the markup shown is the program's own, whose every label is escaped.
'use strict';

// The command line's options that the page sets, one entry each: a later
// option of the command line is one more entry here. `arguments(value)` gives
// what the run is passed for the control's value (a text, a flag's true or
// false, the values of a set that are checked).
const OPTIONS = [
  {
    id: 'mode',
    label: 'Mode',
    kind: 'choice',
    choices: [
      {value: 'seeds', text: 'Seed proportion: the sizes are seeds per sample'},
      {value: 'density', text: 'Density: the sizes are amounts of material'},
    ],
    arguments: (value) => [value === 'density' ? '--density' : '--seeds'],
  },
  {
    id: 'format',
    label: 'Data file format',
    kind: 'choice',
    choices: [
      {value: '', text: 'by its name: a table for .csv, else classic'},
      {value: 'csv', text: 'a table with a header row (CSV)'},
      {value: 'classic', text: 'classic'},
    ],
    arguments: optional('--format'),
  },
  {
    id: 'level',
    label: 'Confidence level (%)',
    kind: 'number',
    value: '95',
    hint: 'above 0 and below 99.95',
    arguments: (value) => ['--level', value.trim()],
  },
  {
    id: 'extended',
    label: 'Extended report blocks (bias-adjusted estimate, rarity index)',
    kind: 'flag',
    arguments: (value) => (value ? ['--extended'] : []),
  },
  {
    id: 'interval',
    label: 'Further interval methods beside the likelihood-ratio limits',
    kind: 'set',
    choices: [
      {value: 'score', text: 'score'},
      {value: 'skew-score', text: 'skewness-corrected score'},
      {value: 'wald', text: 'Wald (log scale)'},
      {value: 'exact', text: 'exact'},
      {value: 'jeffreys', text: 'Jeffreys'},
    ],
    arguments: (values) => (values.length > 0 ? ['--interval', values.join(',')] : []),
  },
  {
    id: 'sensitivity',
    label: 'Test sensitivity',
    kind: 'number',
    hint: 'above 0, at most 1; empty for 1',
    arguments: optional('--sensitivity'),
  },
  {
    id: 'specificity',
    label: 'Test specificity',
    kind: 'number',
    hint: 'above 0, at most 1; empty for 1',
    arguments: optional('--specificity'),
  },
  {
    id: 'per',
    label: 'Report per amount',
    kind: 'number',
    hint: 'of the sizes\' unit, such as 100',
    arguments: optional('--per'),
  },
  {
    id: 'unit',
    label: 'Unit of the sizes',
    kind: 'text',
    hint: 'such as mL',
    arguments: optional('--unit'),
  },
  {
    id: 'dilution',
    label: 'Dilution factor',
    kind: 'number',
    hint: 'density mode: the sample was diluted so many fold',
    arguments: optional('--dilution'),
  },
  {
    id: 'digits',
    label: 'Reported digits',
    kind: 'number',
    hint: '1 to 6',
    arguments: optional('--digits'),
  },
];

// An option passed only when its control holds something.
function optional(name) {
  return (value) => (value.trim() === '' ? [] : [name, value.trim()]);
}

const MAX_ROWS = 50;  // the most sizes a data set holds
const ENTRY_DELAY = 150;  // ms after the last keystroke before the data set is analysed
const OPTIONS_DELAY = 400;  // the same for a change of the options, which runs the file again
// Past this many bytes the summary table is left to the HTML page download:
// the page shows the forest plot alone.
const SHOWN_TAIL_BYTES = 4 << 20;

const byId = (id) => document.getElementById(id);

function element(tag, properties = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(properties)) {
    if (key === 'text') node.textContent = value;
    else if (key in node && !key.startsWith('aria') && key !== 'role') node[key] = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// ---- The options ----------------------------------------------------------

function buildOptions(container, onChange) {
  for (const option of OPTIONS) {
    const field = element('div', {className: `field field-${option.kind}`});
    let control;
    if (option.kind === 'choice') {
      control = element('select', {id: `option-${option.id}`},
                        option.choices.map((c) => element('option', {value: c.value, text: c.text})));
    } else if (option.kind === 'flag') {
      control = element('input', {id: `option-${option.id}`, type: 'checkbox'});
    } else if (option.kind === 'set') {
      // A group of boxes, one per value, under the option's name.
      const group = element('fieldset', {id: `option-${option.id}`, className: 'option-set'},
                            [element('legend', {text: option.label})]);
      for (const choice of option.choices) {
        const box = element('input', {type: 'checkbox', id: `option-${option.id}-${choice.value}`,
                                      value: choice.value});
        box.addEventListener('change', onChange);
        group.append(element('span', {className: 'field-flag'},
                             [box, element('label', {htmlFor: box.id, text: choice.text})]));
      }
      field.append(group);
      container.append(field);
      continue;
    } else {
      control = element('input', {id: `option-${option.id}`, type: 'text',
                                  inputMode: option.kind === 'number' ? 'decimal' : 'text',
                                  value: option.value || '', autocomplete: 'off', spellcheck: false});
    }
    const label = element('label', {htmlFor: control.id, text: option.label});
    if (option.kind === 'flag') field.append(control, label);
    else field.append(label, control);
    if (option.hint) {
      const hint = element('span', {className: 'hint', id: `${control.id}-hint`, text: option.hint});
      control.setAttribute('aria-describedby', hint.id);
      field.append(hint);
    }
    control.addEventListener(['number', 'text'].includes(option.kind) ? 'input' : 'change', onChange);
    container.append(field);
  }
}

function optionArguments() {
  const args = [];
  for (const option of OPTIONS) {
    const control = byId(`option-${option.id}`);
    let value = control.value;
    if (option.kind === 'flag') value = control.checked;
    if (option.kind === 'set')
      value = [...control.querySelectorAll('input:checked')].map((box) => box.value);
    args.push(...option.arguments(value));
  }
  return args;
}

// ---- The core, in a worker ------------------------------------------------

// A worker made from the core's script inside the page: nothing is fetched.
class Core {
  constructor(onStyle) {
    this.onStyle = onStyle;
    this.nextId = 1;
    this.runs = new Map();
    this.start();
  }

  start() {
    const source = byId('kvalo-worker').textContent;
    this.url = URL.createObjectURL(new Blob([source], {type: 'text/javascript'}));
    this.worker = new Worker(this.url);
    this.worker.onmessage = (event) => this.receive(event.data);
    this.worker.onerror = (event) => {
      for (const handlers of this.runs.values())
        handlers.failed(`The page's worker stopped: ${event.message || 'no reason given'}`);
      this.runs.clear();
    };
  }

  // Ends the run under way at once, and whatever waits behind it.
  restart() {
    this.worker.terminate();
    URL.revokeObjectURL(this.url);
    this.runs.clear();
    this.start();
  }

  run(request, handlers) {
    const id = this.nextId++;
    this.runs.set(id, handlers);
    this.worker.postMessage({type: 'run', id, ...request});
    return id;
  }

  receive(message) {
    if (message.type === 'ready') {
      this.onStyle(message.style);
      return;
    }
    const handlers = this.runs.get(message.id);
    if (!handlers) return;  // a run given up
    if (message.type === 'done' || message.type === 'failed') this.runs.delete(message.id);
    if (message.type === 'failed') handlers.failed(message.text);
    else handlers[message.type](message);
  }
}

// ---- Results --------------------------------------------------------------

// The elements of the program's own HTML that the page shows: the sections,
// not the head of the page, whose run header the page gives in its own words.
function programElements(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return [...template.content.children].filter(
      (node) => !['STYLE', 'META', 'TITLE', 'LINK'].includes(node.tagName) &&
                !node.matches('header.run'));
}

// Downloads, the HTML page's sections as they come, then its summary and
// forest plot, and the report file's text.
class ResultsView {
  constructor(container, what) {
    this.container = container;
    this.what = what;
    this.clear();
  }

  clear() {
    this.container.replaceChildren();
    this.container.hidden = true;
    this.downloads = null;
  }

  begin(sourceText) {
    this.clear();
    this.container.hidden = false;
    this.heading = element('h3', {className: 'results-source', text: sourceText});
    this.downloadBox = element('div', {className: 'downloads', role: 'group',
                                       'aria-label': `Downloads of the ${this.what}`});
    this.sections = element('div', {className: 'report-sections'});
    this.tail = element('div', {className: 'report-tail'});
    this.container.append(this.heading, this.downloadBox, this.sections, this.tail);
  }

  addSection(html) {
    for (const node of programElements(html)) this.sections.append(node);
  }

  note(text) {
    this.sections.append(element('p', {className: 'note', text}));
  }

  finish(message, names) {
    if (message.tail.length <= SHOWN_TAIL_BYTES) {
      for (const node of programElements(message.tail)) this.tail.append(node);
    } else {
      this.tail.append(element('p', {className: 'note',
        text: `The summary table of all ${message.dataSets.toLocaleString('en')} data sets is in ` +
              'the HTML page download; the forest plot of the first of them follows.'}));
      const start = message.tail.indexOf('<section class="forest"');
      const end = start < 0 ? -1 : message.tail.indexOf('</section>', start);
      if (end > 0)
        for (const node of programElements(message.tail.slice(start, end + '</section>'.length)))
          this.tail.append(node);
    }
    this.showDownloads(message, names);
    const box = element('pre', {className: 'report-text', tabIndex: 0,
                                'aria-label': `The report file of the ${this.what}, as text`});
    box.textContent = message.reportText.replace(/\r\n/g, '\n');
    const details = element('details', {className: 'report-file', open: true}, [
      element('summary', {text: 'The report file, as the command line writes it'}), box]);
    if (!message.reportComplete)
      details.append(element('p', {className: 'note',
        text: 'Only the first megabyte is shown here; the download holds all of it.'}));
    this.container.append(details);
  }

  showDownloads(message, names) {
    const labels = {report: `Report file (${names.report})`, csv: `CSV (${names.csv})`,
                    html: `HTML page (${names.html})`};
    for (const output of ['report', 'csv', 'html']) {
      const button = element('button', {type: 'button', className: 'download',
                                         text: `Download ${labels[output]}`});
      button.dataset.output = output;
      button.addEventListener('click', () => download(message.downloads[output], names[output]));
      this.downloadBox.append(button);
    }
  }
}

function download(blob, name) {
  const url = URL.createObjectURL(blob);
  const link = element('a', {href: url, download: name});
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

// The command line's names beside a data file: NAME.OUT for the report, as
// it gives one itself, NAME.csv and NAME.html; NAME-results.csv beside a
// table NAME.csv, which the results must not overwrite.
function outputNames(dataFileName) {
  let stem = dataFileName;
  for (let i = dataFileName.length - 1; i >= 0; --i) {
    if (dataFileName[i] === '.') {
      stem = dataFileName.slice(0, i);
      break;
    }
    if (dataFileName[i] === ']') break;
  }
  const csv = dataFileName.toLowerCase() === `${stem}.csv`.toLowerCase() ? `${stem}-results.csv`
                                                                        : `${stem}.csv`;
  return {report: `${stem}.OUT`, csv, html: `${stem}.html`};
}

// A fault or a usage error as the command line writes it, each line without
// the console's first column.
function consoleText(standardError) {
  return standardError.split('\n').map((line) => line.replace(/^ /, '')).join('\n').trim();
}

function showProblem(box, heading, text) {
  box.replaceChildren(element('p', {className: 'problem-heading', text: heading}),
                      element('pre', {text}));
  box.hidden = false;
}

function hideProblem(box) {
  box.replaceChildren();
  box.hidden = true;
}

// ---- The entered data set -------------------------------------------------

const COLUMNS = [
  {key: 'size', name: 'Size'},
  {key: 'tested', name: 'Tested'},
  {key: 'positive', name: 'Positive'},
];

class RowsEditor {
  constructor(body, onChange) {
    this.body = body;
    this.onChange = onChange;
  }

  rows() { return [...this.body.rows]; }

  addRow(values = ['', '', ''], focus = false) {
    if (this.body.rows.length >= MAX_ROWS) return null;
    const row = element('tr');
    COLUMNS.forEach((column, k) => {
      const input = element('input', {type: 'text', inputMode: 'decimal', autocomplete: 'off',
                                      spellcheck: false, value: values[k] || ''});
      input.dataset.column = column.key;
      input.addEventListener('input', () => this.changed());
      input.addEventListener('paste', (event) => this.paste(event, row, k));
      input.addEventListener('keydown', (event) => this.key(event, row));
      row.append(element('td', {}, [input]));
    });
    const remove = element('button', {type: 'button', className: 'remove', text: 'Remove'});
    remove.addEventListener('click', () => this.removeRow(row));
    row.append(element('td', {}, [remove]));
    this.body.append(row);
    this.renumber();
    if (focus) row.querySelector('input').focus();
    return row;
  }

  removeRow(row) {
    const next = row.nextElementSibling || row.previousElementSibling;
    row.remove();
    if (this.body.rows.length === 0) this.addRow();
    this.renumber();
    (next && next.isConnected ? next : this.body.rows[0]).querySelector('input').focus();
    this.changed();
  }

  // Every control named for a screen reader: "Size, row 2".
  renumber() {
    this.rows().forEach((row, i) => {
      row.querySelectorAll('input').forEach((input, k) => {
        input.setAttribute('aria-label', `${COLUMNS[k].name}, row ${i + 1}`);
      });
      row.querySelector('button.remove').setAttribute('aria-label', `Remove row ${i + 1}`);
    });
  }

  // Enter in a cell of the last row starts the next one.
  key(event, row) {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    if (row === this.body.lastElementChild) this.addRow(undefined, true);
    else row.nextElementSibling.querySelector('input').focus();
  }

  // Rows from a spreadsheet: lines of cells split by tabs, or by commas in a
  // text without tabs, filling the rows from the cell pasted into on.
  paste(event, row, column) {
    const text = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
    if (!/[\t,\n]/.test(text.trim())) return;  // one value: the cell takes it as typed
    event.preventDefault();
    const separator = text.includes('\t') ? '\t' : ',';
    let lines = text.split(/\r?\n/).filter((line) => line.trim() !== '');
    // A first line without a digit is the spreadsheet's heading.
    if (lines.length > 0 && !/\d/.test(lines[0])) lines = lines.slice(1);
    let target = row;
    for (const line of lines) {
      if (!target) target = this.addRow();
      if (!target) break;  // 50 rows
      const cells = line.split(separator).map((cell) => cell.trim());
      const inputs = target.querySelectorAll('input');
      cells.forEach((cell, k) => {
        if (column + k < inputs.length) inputs[column + k].value = cell;
      });
      target = target.nextElementSibling;
    }
    this.changed();
  }

  changed() {
    for (const input of this.body.querySelectorAll('input')) input.removeAttribute('aria-invalid');
    this.onChange();
  }

  // The filled rows as [size, tested, positive], or the first cell that
  // cannot stand in a data file as one value.
  read() {
    const rows = [];
    for (const [i, row] of this.rows().entries()) {
      const inputs = [...row.querySelectorAll('input')];
      const values = inputs.map((input) => input.value.trim());
      if (values.every((value) => value === '')) continue;
      for (const [k, value] of values.entries()) {
        if (value === '' || /\s/.test(value))
          return {cell: inputs[k], problem: `Row ${i + 1}: the ${COLUMNS[k].name.toLowerCase()} ` +
                                            (value === '' ? 'is missing.' : 'must be one number.')};
      }
      rows.push(values);
    }
    return {rows};
  }

  markRow(n, problemColumn) {
    const row = this.rows().filter((r) =>
        [...r.querySelectorAll('input')].some((input) => input.value.trim() !== ''))[n - 1];
    if (!row) return;
    const inputs = row.querySelectorAll('input');
    inputs.forEach((input, k) => {
      if (problemColumn === undefined || k === problemColumn) input.setAttribute('aria-invalid', 'true');
    });
  }
}

// Which column a reading fault names, from its first line; none for a
// fault of the whole row.
function faultColumn(standardError) {
  const text = standardError.split('\n').find((line) => line.includes('FAULT')) || '';
  if (text.includes('number of distinct sample sizes')) return undefined;
  if (text.includes('sample sizes')) return 0;
  if (text.includes('samples tested')) return 1;
  if (text.includes('positive samples')) return 2;
  return undefined;
}

// ---- The page -------------------------------------------------------------

function start() {
  const entryResults = new ResultsView(byId('entry-results'), 'entered data set');
  const fileResults = new ResultsView(byId('file-results'), 'data file');
  const entryProblem = byId('entry-problem');
  const fileProblem = byId('file-problem');
  const optionsProblem = byId('options-problem');
  const status = byId('file-status');
  const progress = byId('file-progress');
  let styled = false;
  const onStyle = (style) => {
    if (styled) return;
    styled = true;
    byId('report-style').textContent = style;
  };
  const entryCore = new Core(onStyle);
  const fileCore = new Core(onStyle);
  let entryTimer = 0;
  let entryRun = 0;
  let lastFile = null;
  let fileTimer = 0;

  const showUsage = (message) => {
    if (message.status === 2) {
      showProblem(optionsProblem, 'The options cannot be used:', consoleText(message.standardError));
      return true;
    }
    hideProblem(optionsProblem);
    return false;
  };

  const runEntry = () => {
    const read = editor.read();
    hideProblem(entryProblem);
    if (read.problem) {
      read.cell.setAttribute('aria-invalid', 'true');
      showProblem(entryProblem, 'The rows cannot be analysed yet:', read.problem);
      entryResults.clear();
      return;
    }
    if (read.rows.length === 0) {
      entryResults.clear();
      return;
    }
    const label = byId('entry-label').value;
    // A blank line is no label: the reader would pass over it to the next line.
    if (label.trim() === '') {
      byId('entry-label').setAttribute('aria-invalid', 'true');
      showProblem(entryProblem, 'The data set needs a label:', 'Type a label: a data file\'s label line cannot be blank.');
      entryResults.clear();
      return;
    }
    byId('entry-label').removeAttribute('aria-invalid');
    const names = outputNames('entered.dat');
    let shown = false;
    const begin = () => {
      if (shown) return;
      shown = true;
      entryResults.begin(`Results of the entered data set (${read.rows.length} ` +
                         `${read.rows.length === 1 ? 'size' : 'sizes'})`);
    };
    entryRun = entryCore.run({options: optionArguments(), entry: {label, rows: read.rows}}, {
      section: (message) => {
        if (message.id !== entryRun) return;
        begin();
        entryResults.addSection(message.html);
      },
      progress: () => {},
      done: (message) => {
        if (message.id !== entryRun) return;
        if (showUsage(message)) {
          entryResults.clear();
          return;
        }
        if (message.status !== 0) {
          editor.markRow(message.faultRow, faultColumn(message.standardError));
          showProblem(entryProblem, `The program stopped at row ${message.faultRow} of the entered data set:`,
                      consoleText(message.standardError));
          entryResults.clear();
          return;
        }
        begin();
        entryResults.finish(message, names);
      },
      failed: (text) => showProblem(entryProblem, 'The analysis failed:', text),
    });
  };

  const scheduleEntry = () => {
    clearTimeout(entryTimer);
    entryTimer = setTimeout(runEntry, ENTRY_DELAY);
  };

  const runFile = (file) => {
    lastFile = file;
    fileCore.restart();  // a run still under way is given up
    hideProblem(fileProblem);
    fileResults.begin(`Results of ${file.name}`);
    status.textContent = `Reading ${file.name}…`;
    progress.hidden = false;
    progress.value = 0;
    const names = outputNames(file.name);
    let shownSections = 0;
    fileCore.run({options: optionArguments(), file}, {
      section: (message) => {
        ++shownSections;
        fileResults.addSection(message.html);
      },
      progress: (message) => {
        progress.value = Math.min(1, message.fraction);
        status.textContent = `Reading ${file.name}: ${Math.floor(100 * Math.min(1, message.fraction))} %, ` +
                             `${message.dataSets.toLocaleString('en')} data sets`;
      },
      done: (message) => {
        progress.hidden = true;
        const count = `${message.dataSets.toLocaleString('en')} ${message.dataSets === 1 ? 'data set' : 'data sets'}`;
        if (showUsage(message)) {
          status.textContent = `${file.name} was not analysed.`;
          fileResults.clear();
          return;
        }
        if (message.dataSets > shownSections)
          fileResults.note(`Data sets ${shownSections + 1} to ${message.dataSets} are in the downloads ` +
                           'and in the summary below.');
        fileResults.finish(message, names);
        if (message.status === 0) {
          status.textContent = `${file.name}: ${count} analysed in ${message.seconds.toFixed(1)} s.`;
          return;
        }
        status.textContent = `${file.name}: ${count} analysed, then the program stopped.`;
        showProblem(fileProblem, `The program stopped in data set ${message.dataSets + 1} of ${file.name}:`,
                    consoleText(message.standardError));
      },
      failed: (text) => {
        progress.hidden = true;
        status.textContent = '';
        showProblem(fileProblem, 'The analysis failed:', text);
      },
    });
  };

  const editor = new RowsEditor(byId('entry-rows'), scheduleEntry);
  buildOptions(byId('options'), () => {
    scheduleEntry();
    if (!lastFile) return;
    clearTimeout(fileTimer);
    fileTimer = setTimeout(() => runFile(lastFile), OPTIONS_DELAY);
  });
  for (let i = 0; i < 3; ++i) editor.addRow();
  byId('entry-label').addEventListener('input', scheduleEntry);
  byId('add-row').addEventListener('click', () => {
    if (!editor.addRow(undefined, true)) showProblem(entryProblem, 'No more rows:', `A data set has at most ${MAX_ROWS} sizes.`);
  });
  byId('data-file').addEventListener('change', (event) => {
    const file = event.target.files[0];
    if (file) runFile(file);
  });
}

if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
else start();
