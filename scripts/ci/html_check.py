#!/usr/bin/env python3
"""Checks of Kvalo's HTML pages as a browser renders them, for 40-html.sh.

  html_check.py dom DOM_FILE SETS [TEXT ...]
      the DOM Chromium dumped: SETS data-set sections with one plot each,
      a summary row and no script element; each TEXT (HTML as serialised,
      escaped labels for instance) is present.
  html_check.py screenshot PNG_FILE
      the screenshot's plot is drawn: the band, the fitted curve and the
      observed points each cover a fair number of pixels.
  html_check.py pdf PDF_FILE SETS
      the printed page: every data set's heading, figures and plot on one
      page of their own, and each panel of the forest plot too.
  html_check.py excerpt PAGE OUT N
      writes OUT: the page's head and its N-th data set's section alone.

Prints what it found; exits 1 with the reason on the first failed check.
Only the Python standard library and poppler's pdfinfo and pdftotext.
"""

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


def check_pdf(path, sets):
    info = subprocess.run(["pdfinfo", path], capture_output=True, text=True, check=True).stdout
    pages = int(re.search(r"^Pages:\s+(\d+)", info, re.MULTILINE).group(1))
    size = re.search(r"^Page size:\s+(.*)$", info, re.MULTILINE).group(1)
    seen = {}
    panels = {}  # forest panel: the pages its rows are on
    for page in range(1, pages + 1):
        text = subprocess.run(["pdftotext", "-layout", "-f", str(page), "-l", str(page), path, "-"],
                              capture_output=True, text=True, check=True).stdout
        for row in re.findall(r"^\s*(\d+)\. ", text, re.MULTILINE):
            panels.setdefault((int(row) - 1) // FOREST_ROWS_PER_PANEL, set()).add(page)
        headings = [int(n) for n in re.findall(r"Data set (\d+)\b", text)]
        if len(headings) > 1:
            fail(f"{path}: page {page} holds data sets {headings}")
        if not headings:
            continue
        number = headings[0]
        if number in seen:
            fail(f"{path}: data set {number} on pages {seen[number]} and {page}")
        seen[number] = page
        # The section's table and figures, and its plot's last text, on its page.
        for part in ("Tested", "Rarity index", "(log scale)", "observed (area"):
            if part not in text:
                fail(f"{path}: data set {number} is split: page {page} lacks {part!r}")
    if sorted(seen) != list(range(1, sets + 1)):
        fail(f"{path}: data sets found on pages: {sorted(seen)}, expected 1 to {sets}")
    expected_panels = (min(sets, FOREST_MOST_ROWS) + FOREST_ROWS_PER_PANEL - 1) // FOREST_ROWS_PER_PANEL
    if len(panels) != expected_panels:
        fail(f"{path}: {len(panels)} forest panels, expected {expected_panels}")
    for panel, on in panels.items():
        if len(on) != 1:
            fail(f"{path}: forest panel {panel + 1} split over pages {sorted(on)}")
    if len(set().union(*panels.values())) != len(panels):
        fail(f"{path}: two forest panels share a page")
    print(f"{path}: {pages} pages of {size}, each of the {sets} data sets and each of the "
          f"{len(panels)} forest panels on a page of its own")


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
    elif len(arguments) == 3 and arguments[0] == "pdf":
        check_pdf(arguments[1], int(arguments[2]))
    elif len(arguments) == 4 and arguments[0] == "excerpt":
        excerpt(arguments[1], arguments[2], int(arguments[3]))
    else:
        fail("usage: html_check.py dom FILE SETS [TEXT ...] | screenshot PNG | pdf PDF SETS")


if __name__ == "__main__":
    main(sys.argv[1:])
