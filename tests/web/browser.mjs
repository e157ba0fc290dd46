// What the page's browser tests share: Debian's headless Chromium started
// through puppeteer-core with a fresh profile, the page opened from file://
// with every request intercepted and failed, downloads caught in a folder,
// and the command-line program run on the same data for comparison.
//
// KVALO_PAGE the page (build-web/kvalo.html), KVALO_BINARY the command-line
// program (build/kvalo), KVALO_CHROMIUM the browser (chromium on PATH).
import {execFileSync, spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath, pathToFileURL} from 'node:url';

import puppeteer from 'puppeteer-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../..');
export const pagePath = path.resolve(process.env.KVALO_PAGE || path.join(root, 'build-web/kvalo.html'));
export const kvalo = path.resolve(process.env.KVALO_BINARY || path.join(root, 'build/kvalo'));

function chromiumPath() {
  if (process.env.KVALO_CHROMIUM) return process.env.KVALO_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
}

export function scratchFolder(name) {
  return fs.mkdtempSync(path.join(os.tmpdir(), `kvalo-web-${name}-`));
}

// The browser, with the flags this machine's closed network needs; no
// sandbox only where root has to go without.
export async function launch() {
  const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                '--disable-background-networking', '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({
    executablePath: chromiumPath(),
    headless: true,
    args,
    ignoreDefaultArgs: ['--enable-automation'],
    userDataDir: scratchFolder('profile'),
  });
}

// The page, opened from file://. Every request but the page's own load is
// failed and kept in `requests`; the in-memory blob: URLs of the page's
// worker and downloads never reach the network and are let through.
export async function openPage(browser, {width = 1200, height = 900} = {}) {
  const page = await browser.newPage();
  await page.setViewport({width, height});
  const pageUrl = pathToFileURL(pagePath).href;
  const requests = [];
  const problems = [];
  await page.setRequestInterception(true);
  page.on('request', (request) => {
    const url = request.url();
    if (url === pageUrl || url.startsWith('blob:')) {
      request.continue();
      return;
    }
    requests.push(url);
    request.abort();
  });
  page.on('pageerror', (error) => problems.push(`page error: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warn')
      problems.push(`console ${message.type()}: ${message.text()}`);
  });
  page.on('requestfailed', (request) => {
    if (!request.url().startsWith('blob:')) problems.push(`failed: ${request.url()}`);
  });
  const downloads = scratchFolder('downloads');
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior',
                     {behavior: 'allow', downloadPath: downloads, eventsEnabled: true});
  const finished = new Map();
  session.on('Browser.downloadWillBegin', (event) => finished.set(event.guid, {name: event.suggestedFilename}));
  session.on('Browser.downloadProgress', (event) => {
    const entry = finished.get(event.guid);
    if (entry && event.state === 'completed') entry.done = true;
  });
  await page.goto(pageUrl, {waitUntil: 'load'});
  await page.waitForFunction(() => document.getElementById('report-style').textContent.length > 0,
                             {timeout: 30000});
  return {page, requests, problems, downloads, finished};
}

// Clicks the three download buttons in `container` and returns the files'
// bytes by output: {report, csv, html}.
export async function downloadAll(opened, container) {
  const {page, downloads, finished} = opened;
  const result = {};
  for (const output of ['report', 'csv', 'html']) {
    finished.clear();
    await page.click(`${container} button.download[data-output="${output}"]`);
    const started = Date.now();
    while (![...finished.values()].some((entry) => entry.done)) {
      if (Date.now() - started > 30000) throw new Error(`the ${output} download did not finish`);
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const {name} = [...finished.values()][0];
    result[output] = {name, bytes: fs.readFileSync(path.join(downloads, name))};
  }
  return result;
}

// The command line on `dataFile` (copied into a folder of its own under
// `name`, and named so, as a user would run it): its outputs, stderr, status.
export function runCommandLine(dataFile, name, options = []) {
  const folder = scratchFolder('cli');
  fs.copyFileSync(dataFile, path.join(folder, name));
  const stem = name.replace(/\.[^.]*$/, '');
  // Beside a table NAME.csv the results are NAME-results.csv, as the page names them.
  const csv = name.toLowerCase().endsWith('.csv') ? `${stem}-results.csv` : `${stem}.csv`;
  const run = spawnSync(kvalo, [...options, '-o', `${stem}.OUT`, '--csv', csv, '--html', `${stem}.html`,
                                name], {cwd: folder});
  const read = (file) => fs.readFileSync(path.join(folder, file));
  return {
    status: run.status,
    standardError: run.stderr.toString('utf8'),
    report: read(`${stem}.OUT`),
    csv: read(csv),
    html: read(`${stem}.html`),
  };
}

// The header's time of a run, which two runs need not share.
export function withoutTime(output, bytes) {
  const text = bytes.toString('latin1');
  if (output === 'report') return text.replace(/^ Time: [^\r\n]*/m, ' Time: -');
  if (output === 'html') return text.replace(/<dt>Time<\/dt><dd>[^<]*<\/dd>/, '<dt>Time</dt><dd>-</dd>');
  return text;
}

// Two CSV texts alike but for numbers that differ by at most 1e-12 of their
// size: the C libraries' functions may differ in a result's last bit. Gives
// the first difference, or null.
export function csvDifference(a, b) {
  const linesA = a.split('\n');
  const linesB = b.split('\n');
  if (linesA.length !== linesB.length) return `${linesA.length} lines against ${linesB.length}`;
  const number = /^-?\d+(\.\d+)?(e[+-]?\d+)?$/;
  for (let i = 0; i < linesA.length; ++i) {
    if (linesA[i] === linesB[i]) continue;
    // The label, quoted, comes first and holds no number to compare.
    const fieldsA = linesA[i].split(',');
    const fieldsB = linesB[i].split(',');
    if (fieldsA.length !== fieldsB.length) return `line ${i + 1}: ${linesA[i]} against ${linesB[i]}`;
    for (let k = 0; k < fieldsA.length; ++k) {
      if (fieldsA[k] === fieldsB[k]) continue;
      if (!number.test(fieldsA[k]) || !number.test(fieldsB[k]))
        return `line ${i + 1}, field ${k + 1}: ${fieldsA[k]} against ${fieldsB[k]}`;
      const x = Number(fieldsA[k]);
      const y = Number(fieldsB[k]);
      if (Math.abs(x - y) > 1e-12 * Math.max(Math.abs(x), Math.abs(y)))
        return `line ${i + 1}, field ${k + 1}: ${fieldsA[k]} against ${fieldsB[k]}`;
    }
  }
  return null;
}

// Waits until the file's run has ended, and gives the status line.
export async function fileRunEnded(page, timeout = 60000) {
  await page.waitForFunction(() => {
    const status = document.getElementById('file-status').textContent;
    return / analysed/.test(status) || / not analysed/.test(status);
  }, {timeout});
  return page.$eval('#file-status', (node) => node.textContent);
}
