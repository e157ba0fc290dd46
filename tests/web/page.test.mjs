// The page kvalo.html in headless Chromium, from file://: what it shows and
// writes is what the command-line program writes for the same data and
// options; it takes a data set from the keyboard alone, shows a fault where
// the data came from and goes on, shows no markup from the data, names every
// control, fits a narrow window, and makes no request of any kind.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {csvDifference, downloadAll, fileRunEnded, launch, openPage, root, runCommandLine,
        scratchFolder, withoutTime} from './browser.mjs';

let browser;
before(async () => { browser = await launch(); });
after(async () => { await browser?.close(); });

// Every output alike but for the header's time (and the CSV's last bits).
function assertSameOutputs(fromPage, fromCommandLine, what) {
  for (const output of ['report', 'html']) {
    assert.equal(withoutTime(output, fromPage[output].bytes), withoutTime(output, fromCommandLine[output]),
                 `${what}: the ${output} download differs from the command line's`);
  }
  assert.equal(csvDifference(fromPage.csv.bytes.toString('latin1'), fromCommandLine.csv.toString('latin1')),
               null, `${what}: the CSV download differs from the command line's`);
}

// Nothing fetched, nothing refused, no error in the page.
function assertQuiet(opened) {
  assert.deepEqual(opened.requests, [], 'the page made requests');
  assert.deepEqual(opened.problems, [], 'the browser reported problems');
}

// The page's controls set as the command line's options say.
async function setOptions(page, options) {
  for (let i = 0; i < options.length; ++i) {
    const name = options[i].slice(2);
    if (name === 'density' || name === 'seeds') {
      await page.select('#option-mode', name);
    } else if (name === 'format') {
      await page.select('#option-format', options[++i]);
    } else if (name === 'extended') {
      await page.click('#option-extended');
    } else if (name === 'interval') {
      for (const method of options[++i].split(',')) await page.click(`#option-interval-${method}`);
    } else {
      await page.click(`#option-${name}`, {clickCount: 3});
      await page.type(`#option-${name}`, options[++i]);
    }
  }
}

async function pressUntilFocused(page, selector, key = 'Tab', most = 30) {
  for (let i = 0; i < most; ++i) {
    if (await page.evaluate((s) => document.activeElement?.matches(s), selector)) return;
    await page.keyboard.press(key);
  }
  throw new Error(`${selector} never took the focus`);
}

describe('a data set entered in the form', () => {
  test('from the keyboard alone gives the command line\'s figures and files', async () => {
    const opened = await openPage(browser);
    const {page} = opened;
    const label = 'LT-117    lettuce, samples of 100, 400 and 1000 seeds';
    await pressUntilFocused(page, '#entry-label');
    await page.keyboard.type(label);
    // Size, tested, positive, then the row's Remove button, row after row.
    for (const row of [['100', '10', '1'], ['400', '10', '4'], ['1000', '10', '8']]) {
      await page.keyboard.press('Tab');
      for (const [k, value] of row.entries()) {
        if (k > 0) await page.keyboard.press('Tab');
        await page.keyboard.type(value);
      }
      await page.keyboard.press('Tab');
    }
    // Enter in the last row adds one, its Remove button takes it away again.
    await page.keyboard.down('Shift');
    await page.keyboard.press('Tab');
    await page.keyboard.up('Shift');
    await page.keyboard.press('Enter');
    assert.equal(await page.$$eval('#entry-rows tr', (rows) => rows.length), 4);
    await pressUntilFocused(page, '#entry-rows tr:last-child button.remove');
    await page.keyboard.press('Enter');
    assert.equal(await page.$$eval('#entry-rows tr', (rows) => rows.length), 3);

    await page.waitForSelector('#entry-results .data-set', {timeout: 20000});
    await page.waitForSelector('#entry-results button.download');
    const figures = await page.$eval('#entry-results .figures', (node) => node.textContent);
    assert.match(figures, /0\.00142/);
    assert.match(figures, /0\.000762 to 0\.00242/);

    // The command line on the first data set alone: the lines of seeds.dat up to its first colon.
    const first = fs.readFileSync(path.join(root, 'examples/seeds.dat'), 'latin1').split(':')[0] + ':\n';
    const folder = scratchFolder('entry');
    fs.writeFileSync(path.join(folder, 'entered.dat'), first, 'latin1');
    const expected = runCommandLine(path.join(folder, 'entered.dat'), 'entered.dat');
    assert.equal(expected.status, 0);
    assertSameOutputs(await downloadAll(opened, '#entry-results'), expected, 'the entered data set');
    const shown = await page.$eval('#entry-results pre.report-text', (node) => node.textContent);
    assert.equal(shown, withoutTime('report', expected.report).replace(/\r\n/g, '\n')
                            .replace(' Time: -', shown.match(/^ Time: .*$/m)[0]));
    assertQuiet(opened);
    await page.close();
  });

  test('a fault names its row and the page goes on', async () => {
    const opened = await openPage(browser);
    const {page} = opened;
    await page.type('#entry-label', 'Row 2 has too many positives');
    const cells = await page.$$('#entry-rows input');
    const values = ['100', '10', '1', '400', '5', '7', '1000', '10', '8'];  // row 2: 7 of 5 positive
    for (const [i, value] of values.entries()) await cells[i].type(value);
    await page.waitForFunction(
        () => document.getElementById('entry-problem').textContent.includes('must not exceed'),
        {timeout: 20000});
    const problem = await page.$eval('#entry-problem', (node) => node.textContent);
    assert.match(problem, /row 2 of the entered data set/);
    assert.match(problem, /Number of positive samples must not exceed the number tested/);
    assert.equal(await page.$$eval('#entry-rows tr:nth-child(2) input[aria-invalid=true]',
                                   (nodes) => nodes.length), 3);
    // Mended, the data set is analysed.
    await cells[5].click({clickCount: 3});
    await cells[5].type('4');
    await page.waitForSelector('#entry-results .data-set', {timeout: 20000});
    assert.equal(await page.$eval('#entry-problem', (node) => node.hidden), true);
    assertQuiet(opened);
    await page.close();
  });

  test('rows pasted from a spreadsheet fill the form', async () => {
    const opened = await openPage(browser);
    const {page} = opened;
    await page.type('#entry-label', 'Pasted');
    await page.focus('#entry-rows input');
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.setData('text/plain', 'size\ttested\tpositive\r\n10\t5\t5\r\n1\t5\t3\r\n0.1\t5\t0\r\n');
      document.activeElement.dispatchEvent(new ClipboardEvent('paste', {clipboardData: data, bubbles: true,
                                                                       cancelable: true}));
    });
    const values = await page.$$eval('#entry-rows input', (inputs) => inputs.map((input) => input.value));
    assert.deepEqual(values, ['10', '5', '5', '1', '5', '3', '0.1', '5', '0']);
    await page.select('#option-mode', 'density');
    await page.waitForSelector('#entry-results .data-set', {timeout: 20000});
    const figures = await page.$eval('#entry-results .figures', (node) => node.textContent);
    assert.match(figures, /Estimated density/);
    assertQuiet(opened);
    await page.close();
  });
});

describe('a data file opened from disk', () => {
  // Each example in the mode it is meant for, and the seed lots in both.
  const examples = [
    ['seeds.dat', []], ['seeds.dat', ['--density', '--level', '99']], ['dilution.dat', ['--density']],
    ['all_negative.dat', ['--density']], ['all_positive.dat', []],
    // The settings of the reported units and the further interval methods.
    ['dilution.dat', ['--density', '--per', '100', '--unit', 'mL', '--dilution', '10', '--digits', '3',
                      '--interval', 'score,exact', '--extended']],
    ['seeds.dat', ['--per', '1000', '--interval', 'wald,jeffreys']],
    // An imperfect test, whose figures are the model's.
    ['dilution.dat', ['--density', '--sensitivity', '0.95', '--specificity', '0.99']],
    // Tables as a spreadsheet saves them: a row per size, a row per sample.
    ['seeds_table.csv', []], ['seeds_by_sample.csv', ['--format', 'csv']],
  ];
  for (const [name, options] of examples) {
    test(`${name} ${options.join(' ')} gives the command line's files`, async () => {
      const opened = await openPage(browser);
      const {page} = opened;
      await setOptions(page, options);
      const input = await page.$('#data-file');
      await input.uploadFile(path.join(root, 'examples', name));
      assert.match(await fileRunEnded(page), /analysed in/);
      const expected = runCommandLine(path.join(root, 'examples', name), name, options);
      assert.equal(expected.status, 0);
      const files = await downloadAll(opened, '#file-results');
      assert.equal(files.report.name, name.replace(/\.[a-z]+$/, '.OUT'));
      assertSameOutputs(files, expected, name);
      const sets = expected.csv.toString('latin1').trim().split('\n').length - 1;
      assert.equal(await page.$$eval('#file-results .data-set', (nodes) => nodes.length), sets);
      assert.equal(await page.$$eval('#file-results .summary', (nodes) => nodes.length), 1);
      assertQuiet(opened);
      await page.close();
    });
  }

  test('a hostile file: its reports, the fault, no markup, and the page goes on', async () => {
    const folder = scratchFolder('hostile');
    const fifty = [
      'Fifty sizes </td></tr></table> from 1 to 50 seeds', '50',
      Array.from({length: 50}, (_, i) => i + 1).join(' '),
      Array.from({length: 50}, (_, i) => Math.floor(((i + 1) * 20 + 25) / 50)).join(' '),
      Array(50).fill('20').join(' '), ':'].join('\n');
    const hostile = [
      '<script>alert(1)</script> lot 1\n3\n100 400 1000\n1 4 8\n10 10 10\n:',
      '</svg></section><b>bold</b> & "quoted" \'lot\' clean\n3\n100 400 1000\n0 0 0\n10 10 10\n:',
      'Heavy <!-- lot --> every sample positive\n2\n10 100\n5 5\n5 5\n:',
      fifty,
      '<img src=x onerror=alert(2)> bad count\n3\n100 400 1000\n1 12 8\n10 10 10\n:',
      'Never reached <b>after</b> the fault\n1\n100\n3\n10\n:',
    ].join('\n') + '\n';
    const file = path.join(folder, 'hostile.dat');
    fs.writeFileSync(file, hostile);
    const opened = await openPage(browser);
    const {page} = opened;
    await (await page.$('#data-file')).uploadFile(file);
    assert.match(await fileRunEnded(page), /4 data sets analysed, then the program stopped/);
    const expected = runCommandLine(file, 'hostile.dat');
    assert.equal(expected.status, 1);
    assertSameOutputs(await downloadAll(opened, '#file-results'), expected, 'hostile.dat');

    const problem = await page.$eval('#file-problem', (node) => node.textContent);
    assert.match(problem, /data set 5 of hostile\.dat/);
    const faultLines = expected.standardError.split('\n').map((line) => line.trim()).filter(Boolean);
    for (const line of faultLines) assert.ok(problem.includes(line), `the page does not show "${line}"`);

    assert.equal(await page.$$eval('#file-results .data-set', (nodes) => nodes.length), 4);
    const labels = await page.$$eval('#file-results .data-set h2', (nodes) => nodes.map((n) => n.textContent));
    assert.ok(labels[0].endsWith('<script>alert(1)</script> lot 1'));
    assert.ok(labels[1].includes('</svg></section><b>bold</b> & "quoted"'));
    // The program's markup alone: no element the data could have made.
    const made = await page.$$eval('main script, main img, main b, main iframe, main object',
                                   (nodes) => nodes.length);
    assert.equal(made, 0);
    assert.equal(await page.$$eval('#file-results .fault', (nodes) => nodes.length), 1);

    // The page takes the next file at once.
    await (await page.$('#data-file')).uploadFile(path.join(root, 'examples/seeds.dat'));
    assert.match(await fileRunEnded(page), /seeds\.dat: 6 data sets analysed in/);
    assert.equal(await page.$eval('#file-problem', (node) => node.hidden), true);
    assertQuiet(opened);
    await page.close();
  });
});

describe('the page for every reader', () => {
  test('every control is named in the accessibility tree', async () => {
    const opened = await openPage(browser);
    const {page} = opened;
    const tree = await page.accessibility.snapshot({interestingOnly: false});
    const controls = ['textbox', 'combobox', 'checkbox', 'button', 'spinbutton', 'radio', 'slider'];
    const unnamed = [];
    let count = 0;
    const visit = (node) => {
      if (controls.includes(node.role)) {
        ++count;
        if (!node.name || !node.name.trim()) unnamed.push(node.role);
      }
      for (const child of node.children || []) visit(child);
    };
    visit(tree);
    assert.ok(count >= 24, `only ${count} controls found`);  // 13 settings, label, 9 cells, 3 Remove, ...
    assert.deepEqual(unnamed, []);
    assertQuiet(opened);
    await page.close();
  });

  test('a narrow window and 200 % zoom need no sideways scrolling; the results print', async () => {
    // 640 CSS pixels is a 1280-pixel window at 200 %; 360 a phone.
    for (const width of [640, 360]) {
      const opened = await openPage(browser, {width, height: 800});
      const {page} = opened;
      await (await page.$('#data-file')).uploadFile(path.join(root, 'examples/seeds.dat'));
      await fileRunEnded(page);
      const overflow = await page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
      assert.ok(overflow <= 0, `${overflow} pixels too wide at ${width}`);
      if (width === 640) {
        const pdf = await page.pdf({format: 'A4'});
        assert.ok(pdf.length > 10000);
        await page.emulateMediaType('print');
        assert.equal(await page.$eval('#data-file', (node) => getComputedStyle(node.parentNode).display),
                     'none');
      }
      assertQuiet(opened);
      await page.close();
    }
  });
});
