// The page's speed, in headless Chromium (bench/web.sh runs it):
//   - the run of one data set in the page's core, from a file of many copies
//     of it (K = 3, all three outputs), per data set, against the command
//     line's on the same file;
//   - a long data file: its time to the end in the page, and the longest the
//     page's own thread went without a frame meanwhile (a frozen page would
//     show it), with the report and the CSV checked against the command line's.
//   node bench.mjs SETS_FILE REPEATS
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import {csvDifference, downloadAll, fileRunEnded, kvalo, launch, openPage, root, scratchFolder,
        withoutTime} from './browser.mjs';

const [setsFile, repeatsText = '5'] = process.argv.slice(2);
const repeats = Number(repeatsText);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function commandLineSeconds(file, name) {
  const folder = scratchFolder('bench-cli');
  fs.copyFileSync(file, path.join(folder, name));
  const started = process.hrtime.bigint();
  const run = spawnSync(kvalo, ['-o', 'x.OUT', '--csv', 'x.csv', '--html', 'x.html', name], {cwd: folder});
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  if (run.status !== 0) throw new Error(`kvalo failed on ${name}`);
  return {seconds, folder};
}

async function pageRun(opened, file) {
  const {page} = opened;
  await page.evaluate(() => {
    window.longestGap = 0;
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      window.longestGap = Math.max(window.longestGap, now - last);
      last = now;
      window.frame = requestAnimationFrame(tick);
    };
    window.frame = requestAnimationFrame(tick);
  });
  await (await page.$('#data-file')).uploadFile(file);
  const status = await fileRunEnded(page, 300000);
  const gap = await page.evaluate(() => { cancelAnimationFrame(window.frame); return window.longestGap; });
  const seconds = Number(status.match(/in ([\d.]+) s/)[1]);
  return {status, seconds, gap};
}

const browser = await launch();
try {
  // One data set, many times.
  const copies = 10000;
  const folder = scratchFolder('bench');
  const one = fs.readFileSync(path.join(root, 'examples/seeds.dat'), 'latin1').split(':')[0] + ':\n';
  const copiesFile = path.join(folder, 'copies.dat');
  fs.writeFileSync(copiesFile, one.repeat(copies), 'latin1');
  const pageTimes = [];
  const nativeTimes = [];
  for (let i = 0; i < repeats; ++i) {
    const opened = await openPage(browser);
    pageTimes.push((await pageRun(opened, copiesFile)).seconds);
    await opened.page.close();
    nativeTimes.push(commandLineSeconds(copiesFile, 'copies.dat').seconds);
  }
  const pageMicro = median(pageTimes) / copies * 1e6;
  const nativeMicro = median(nativeTimes) / copies * 1e6;
  console.log(`one data set (K = 3, report, CSV and HTML page): page ${pageMicro.toFixed(1)} us, ` +
              `command line ${nativeMicro.toFixed(1)} us, ratio ${(pageMicro / nativeMicro).toFixed(2)} ` +
              `(medians of ${repeats})`);

  if (setsFile) {
    const opened = await openPage(browser);
    const run = await pageRun(opened, path.resolve(setsFile));
    const name = path.basename(setsFile);
    console.log(`${name} in the page: ${run.status}; longest frame gap ${run.gap.toFixed(0)} ms`);
    const native = commandLineSeconds(path.resolve(setsFile), name);
    console.log(`${name} from the command line: ${native.seconds.toFixed(2)} s`);
    // The HTML page of a long run is too large to download in a test; the
    // report and the CSV are compared.
    const {page, finished} = opened;
    const files = {};
    for (const output of ['report', 'csv']) {
      finished.clear();
      await page.click(`#file-results button.download[data-output="${output}"]`);
      while (![...finished.values()].some((entry) => entry.done)) await new Promise((r) => setTimeout(r, 100));
      files[output] = fs.readFileSync(path.join(opened.downloads, [...finished.values()][0].name));
    }
    const report = withoutTime('report', files.report) === withoutTime('report', fs.readFileSync(path.join(native.folder, 'x.OUT')));
    const csv = csvDifference(files.csv.toString('latin1'), fs.readFileSync(path.join(native.folder, 'x.csv'), 'latin1'));
    console.log(`report ${report ? 'equal' : 'DIFFERS'}; CSV ${csv === null ? 'equal within 1e-12' : `DIFFERS: ${csv}`}`);
  }
} finally {
  await browser.close();
}
