#!/usr/bin/env python3
"""Checks of Kvalo's HTML pages as a browser renders them, for 40-html.sh.

  html_check.py dom DOM_FILE SETS [TEXT ...]
      the DOM Chromium dumped: SETS data-set sections with one plot each,
      a summary row and no script element; each TEXT (HTML as serialised,
      escaped labels for instance) is present.
  html_check.py screenshot PNG_FILE
      the screenshot's plot is drawn: the band, the fitted curve and the
      observed points each cover a fair number of pixels.
  html_check.py pdf PDF_FILE SETS DATAFILE MOST_SET_PAGES
      the printed page: every data set's heading, figures, plot and key on
      one page, at most two data sets to a page and the data sets on at most
      MOST_SET_PAGES pages; each panel of the forest plot on a page of its
      own; every page numbered and naming DATAFILE and the run's time; no
      text below 8 pt.
  html_check.py excerpt PAGE OUT N
      writes OUT: the page's head and its N-th data set's section alone.

Prints what it found; exits 1 with the reason on the first failed check.
Only the Python standard library and poppler's pdfinfo and pdftotext.
"""

import html
import re
import struct
import subprocess
import sys
import zlib


def fail(message):
    print("html_check: " + message, file=sys.stderr)
    sys.exit(1)


def check_dom(path, sets, texts):
    with open(path, encoding="utf-8") as f:
        dom = f.read()
    sections = dom.count('<section class="data-set')
    plots = dom.count('<svg class="plot"')
    summary_rows = len(re.findall(r'<td><a href="#set-\d+">', dom))
    if sections != sets:
        fail(f"{path}: {sections} data-set sections, expected {sets}")
    if plots != sets:
        fail(f"{path}: {plots} plots, expected one per data set ({sets})")
    if summary_rows != sets:
        fail(f"{path}: {summary_rows} summary rows, expected {sets}")
    if re.search(r"<script\b", dom, re.IGNORECASE):
        fail(f"{path}: the DOM holds a script element")
    # Nothing to fetch: no link or source in any tag but the page's own
    # anchors, and no url() in its style.
    for tag in re.findall(r"<[a-zA-Z][^>]*>", dom):
        for name, value in re.findall(r'\s([\w:-]+)="([^"]*)"', tag):
            if name.lower() in ("src", "href", "xlink:href", "action", "srcset", "data", "poster"):
                if not re.fullmatch(r"#set-\d+", value):
                    fail(f"{path}: a tag would fetch {value!r}: {tag}")
            if name.lower().startswith("on"):
                fail(f"{path}: a tag with a handler: {tag}")
    if "url(" in dom or "@import" in dom:
        fail(f"{path}: the style would fetch")
    for section in re.findall(r'<section class="data-set.*?</section>', dom, re.DOTALL):
        if section.count('<svg class="plot"') != 1 or section.count("</svg>") != 1:
            fail(f"{path}: a section whose plot is not one whole SVG: {section[:200]}")
    for text in texts:
        if text not in dom:
            fail(f"{path}: the DOM lacks {text!r}")
    print(f"{path}: {sections} sections, {plots} plots, {summary_rows} summary rows, "
          f"{len(texts)} texts found")


def png_pixels(path):
    """The RGB triples of an 8-bit, non-interlaced RGB or RGBA PNG, and its width."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail(f"{path}: not a PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        fail(f"{path}: a PNG of a kind this check does not read")
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * channels
    previous = bytearray(stride)
    pixels = []
    pos = 0
    for _ in range(height):
        kind = raw[pos]
        line = bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                predictor = left if pa <= pb and pa <= pc else up if pb <= pc else corner
                line[i] = (line[i] + predictor) & 255
        pixels.extend(tuple(line[i:i + 3]) for i in range(0, stride, channels))
        previous = line
    return pixels


def near(pixel, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def check_screenshot(path):
    pixels = png_pixels(path)
    # The page's own colours: the band (#9ec5ea at 55 % over white), the
    # fitted curve (#0b4f94) and the observed points (#c2410c at 80 %).
    band = sum(1 for p in pixels if near(p, (197, 221, 242), 14))
    fit = sum(1 for p in pixels if near(p, (11, 79, 148), 30))
    points = sum(1 for p in pixels if near(p, (206, 103, 61), 30))
    print(f"{path}: {band} band, {fit} curve and {points} point pixels")
    if band < 2000 or fit < 300 or points < 100:
        fail(f"{path}: the plot area looks blank")


FOREST_ROWS_PER_PANEL = 50  # as the page draws them
FOREST_MOST_ROWS = 1000
SETS_PER_PAGE = 2
SMALLEST_TEXT_PT = 8
PAGE_NUMBER_PT = 8  # the size the page's style gives its page numbers


def words_of(path, page):
    """The words of a page and their boxes: (text, width, height), for each line."""
    layout = subprocess.run(["pdftotext", "-bbox-layout", "-f", str(page), "-l", str(page), path,
                             "-"], capture_output=True, text=True, check=True).stdout
    box = r'xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)"'
    lines = []
    for line in re.findall(r"<line [^>]*>(.*?)</line>", layout, re.DOTALL):
        words = [(html.unescape(text), float(x1), float(y1), float(x2), float(y2))
                 for x1, y1, x2, y2, text in re.findall(r"<word " + box + r">(.*?)</word>", line)]
        lines.append(words)
    return lines


def text_sizes(lines):
    """Each word's text size in points, from its box: a word's height (its width
    in a line turned upright, as an axis title) over the height the page's own
    page number, set at PAGE_NUMBER_PT, gets in the same font."""
    measured = []
    for words in lines:
        upright = len(words) > 1 and len({round(w[1], 1) for w in words}) == 1
        for text, x1, y1, x2, y2 in words:
            measured.append((text, (x2 - x1) if upright else (y2 - y1)))
    page_word = [extent for text, extent in measured if text == "Page"]
    if not page_word:
        return None
    scale = PAGE_NUMBER_PT / page_word[-1]
    return [(text, extent * scale) for text, extent in measured]


def check_pdf(path, sets, data_file, most_set_pages):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.MULTILINE).group(1))
    size = re.search(r"^Page size:\s+(.*)$", info, re.MULTILINE).group(1)
    seen = {}
    panels = {}  # forest panel: the pages its rows are on
    set_pages = 0
    smallest = None
    for page in range(1, pages + 1):
        text = subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), path, "-"],
                              capture_output=True, text=True, check=True).stdout
        # Every page names the run and carries its number.
        if f"Page {page} of {pages}" not in text:
            fail(f"{path}: page {page} lacks its number 'Page {page} of {pages}'")
        if "Kvalo: " + data_file not in text or not re.search(r"\d\d:\d\d on \d\d/\d\d/\d\d", text):
            fail(f"{path}: page {page} does not name the run ({data_file} and its time)")
        sizes = text_sizes(words_of(path, page))
        if sizes is None:
            fail(f"{path}: page {page}: no page number to measure the text by")
        for word, points in sizes:
            if points < SMALLEST_TEXT_PT - 0.05:
                fail(f"{path}: page {page}: {word!r} is {points:.1f} pt, below {SMALLEST_TEXT_PT} pt")
            if smallest is None or points < smallest:
                smallest = points
        for row in re.findall(r"^\s*(\d+)\. ", text, re.MULTILINE):
            panels.setdefault((int(row) - 1) // FOREST_ROWS_PER_PANEL, set()).add(page)
        headings = [int(n) for n in re.findall(r"Data set (\d+)\b", text)]
        if len(headings) > SETS_PER_PAGE:
            fail(f"{path}: page {page} holds data sets {headings}")
        if not headings:
            continue
        set_pages += 1
        for number in headings:
            if number in seen:
                fail(f"{path}: data set {number} on pages {seen[number]} and {page}")
            seen[number] = page
        # Each section's table and figures, and its plot's axis and key, on its page.
        for part in ("Tested", "Rarity index", "(log scale)", "point area: samples tested"):
            if text.count(part) < len(headings):
                fail(f"{path}: a data set of {headings} is split: page {page} lacks {part!r}")
    if sorted(seen) != list(range(1, sets + 1)):
        fail(f"{path}: data sets found on pages: {sorted(seen)}, expected 1 to {sets}")
    if set_pages > most_set_pages:
        fail(f"{path}: the data sets take {set_pages} pages, expected at most {most_set_pages}")
    expected_panels = (min(sets, FOREST_MOST_ROWS) + FOREST_ROWS_PER_PANEL - 1) // FOREST_ROWS_PER_PANEL
    if len(panels) != expected_panels:
        fail(f"{path}: {len(panels)} forest panels, expected {expected_panels}")
    for panel, on in panels.items():
        if len(on) != 1:
            fail(f"{path}: forest panel {panel + 1} split over pages {sorted(on)}")
    if len(set().union(*panels.values())) != len(panels):
        fail(f"{path}: two forest panels share a page")
    print(f"{path}: {pages} pages of {size}; the {sets} data sets whole on {set_pages} pages, "
          f"each of the {len(panels)} forest panels on a page of its own; every page numbered "
          f"and naming the run; the smallest text {smallest:.1f} pt")


def excerpt(page, out, number):
    with open(page, encoding="utf-8") as f:
        text = f.read()
    head = text[:text.index('<header class="run">')]
    sections = re.findall(r'<section class="data-set.*?</section>', text, re.DOTALL)
    with open(out, "w", encoding="utf-8") as f:
        f.write(head + sections[number - 1] + "\n</body>\n</html>\n")


def main(arguments):
    if len(arguments) >= 3 and arguments[0] == "dom":
        check_dom(arguments[1], int(arguments[2]), arguments[3:])
    elif len(arguments) == 2 and arguments[0] == "screenshot":
        check_screenshot(arguments[1])
    elif len(arguments) == 5 and arguments[0] == "pdf":
        check_pdf(arguments[1], int(arguments[2]), arguments[3], int(arguments[4]))
    elif len(arguments) == 4 and arguments[0] == "excerpt":
        excerpt(arguments[1], arguments[2], int(arguments[3]))
    else:
        fail("usage: html_check.py dom FILE SETS [TEXT ...] | screenshot PNG | "
             "pdf PDF SETS DATAFILE MOST_SET_PAGES | excerpt PAGE OUT N")


if __name__ == "__main__":
    main(sys.argv[1:])
