// The README's picture of the page: the first data set of examples/seeds.dat
// entered in the form, and its results.
//   node screenshot.mjs OUT.png
import {launch, openPage} from './browser.mjs';

const out = process.argv[2];
const browser = await launch();
try {
  const {page} = await openPage(browser, {width: 1100, height: 1500});
  await page.type('#entry-label', 'LT-117    lettuce, samples of 100, 400 and 1000 seeds');
  const cells = await page.$$('#entry-rows input');
  for (const [i, value] of ['100', '10', '1', '400', '10', '4', '1000', '10', '8'].entries())
    await cells[i].type(value);
  await page.waitForSelector('#entry-results .data-set .figures');
  const section = await page.$('#entry-results .data-set');
  const box = await section.boundingBox();
  await page.screenshot({path: out, clip: {x: 0, y: 0, width: 1100, height: Math.ceil(box.y + box.height)}});
} finally {
  await browser.close();
}
