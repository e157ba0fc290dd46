/*
 * Holds the page's whole look as one string of CSS, so the markup carries class names and
 * coordinates but hardly any styling. The plot code writes bare paths, lines and circles under
 * classes such as band, fit, tick and bar, and the rules here give them stroke, fill and text
 * size; a class renamed on one side alone falls back to SVG's defaults, so the fitted curve would
 * turn into a filled black shape. Screen rules come first and the print block last, because a
 * media query adds no specificity: between equal selectors the later rule wins.
 */
#include "report/html_style.h"

namespace kvalo {

// The sequence of a closing parenthesis and a double quote ends this literal, hence the blank
// after counter(page). Colours repeated as numbers must follow their variables:
// rgba(158,197,234,.55) is --band, #9ec5ea, at the band's opacity. Print sizes depend on the
// plot's 640-unit width: at 100mm, 20.5px text prints at 20.5 * 100 / 640 = 3.2mm, about 9pt, and
// the key's 13mm margin nears the frame's left edge, 82 units or 12.8mm. The selector 2n+3 breaks
// before siblings 3, 5, 7, counted by element type, so another element of that type placed ahead
// shifts the pairs.
const std::string_view PAGE_STYLE = R"(
:root{--ink:#1b1f24;--muted:#5b6470;--rule:#c9ced6;--band:#9ec5ea;--fit:#0b4f94;--point:#c2410c;--alarm:#b91c1c}
*{box-sizing:border-box}
body{font:15px/1.45 system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif;color:var(--ink);background:#fff;margin:0 auto;max-width:1120px;padding:24px}
h1{font-size:1.4em;margin:0 0 .3em}h2{font-size:1.15em;margin:0 0 .6em;overflow-wrap:anywhere}
.run{border-bottom:3px double var(--rule);margin-bottom:1.5em;padding-bottom:.5em}
.run dl{display:grid;grid-template-columns:max-content 1fr;gap:.1em 1em;margin:0}
.run dt{color:var(--muted)}.run dd{margin:0;overflow-wrap:anywhere}
.data-set{border-top:1px solid var(--rule);padding:1em 0 1.5em}
.data-set.is-improbable{border-left:6px solid var(--alarm);padding-left:14px}
.number{color:var(--muted);font-weight:normal;margin-right:.5em}
.body{display:grid;grid-template-columns:minmax(min-content,1fr) minmax(0,1.35fr);grid-template-rows:auto 1fr;grid-template-areas:"rows plot" "figures plot";gap:.5em 1.5em;align-items:start;align-content:start}
table.rows{grid-area:rows}.plot-figure{grid-area:plot;margin:0}.figures{grid-area:figures}
@media (max-width:820px){.body{grid-template-columns:minmax(0,1fr);grid-template-rows:auto;grid-template-areas:"rows" "plot" "figures"}}
table{border-collapse:collapse;font-variant-numeric:tabular-nums}
th,td{padding:.15em .6em;border-bottom:1px solid var(--rule);text-align:right;vertical-align:top}
th{font-weight:600;border-bottom:2px solid var(--ink)}
td.label,th.label{text-align:left;overflow-wrap:anywhere}
.figures{display:grid;grid-template-columns:minmax(0,auto) max-content;gap:.15em 1em;margin:1em 0}
.figures dt{color:var(--muted)}.figures dd{margin:0}
.improbable{border:3px solid var(--alarm);background:#fde8e8;color:#7f1d1d;padding:.6em .8em;margin:.8em 0;font-size:1.05em}
svg{font-family:inherit}
svg.plot{width:100%;height:auto;display:block}
.frame{fill:none;stroke:var(--ink);stroke-width:1}
.grid{stroke:var(--rule);stroke-width:.7;stroke-dasharray:3 3}
.tick{stroke:var(--ink);stroke-width:1}
.tick-label{font-size:15px;text-anchor:middle;fill:var(--ink)}
.tick-label.y{text-anchor:end}
.exponent{font-size:75%}
.axis-title{font-size:15px;text-anchor:middle;fill:var(--muted)}
.band{fill:var(--band);fill-opacity:.55;stroke:var(--fit);stroke-width:.6;stroke-dasharray:4 2}
.fit{fill:none;stroke:var(--fit);stroke-width:2.2}
.observed circle{fill:var(--point);fill-opacity:.8;stroke:#fff;stroke-width:.8}
.key{display:flex;flex-wrap:wrap;gap:.15em 1.2em;font-size:.85em;margin:.2em 0 0 12%}
.key-item{display:inline-flex;align-items:center;gap:.45em}
.band-key::before,.fit-key::before,.point-key::before{content:"";box-sizing:border-box;display:inline-block;width:1.7em;height:.8em;flex:none}
.band-key::before{background:rgba(158,197,234,.55);border:1px dashed var(--fit)}
.fit-key::before{height:0;border-top:2.2px solid var(--fit)}
.point-key::before{width:.85em;height:.85em;border-radius:50%;background:var(--point);opacity:.8}
.summary tr.is-improbable td{background:#fde8e8;color:#7f1d1d;font-weight:600}
.forest{margin-top:1em}
svg.forest-panel{width:100%;max-width:900px;height:auto;display:block;margin:.5em 0 1.5em}
.bar{stroke:var(--fit);stroke-width:2}
.bar-estimate{fill:var(--fit)}
.bar-open{fill:var(--fit)}
.forest-label{font-size:12px;fill:var(--ink)}
.forest-label.is-improbable{fill:var(--alarm);font-weight:700}
.note{color:var(--muted)}
.fault{border:3px solid var(--alarm);padding:.6em 1em;margin:1.5em 0;background:#fde8e8}
.fault pre{white-space:pre-wrap;overflow-wrap:anywhere;margin:.5em 0 0}
.complete{color:var(--muted);border-top:3px double var(--rule);padding-top:.5em}
@page{margin:15mm 12mm 14mm;font:8pt system-ui,-apple-system,"Segoe UI",Roboto,"Noto Sans","DejaVu Sans",sans-serif;color:#5b6470;@top-left{vertical-align:bottom}@top-right{vertical-align:bottom}@bottom-right{content:"Page " counter(page) " of " counter(pages);vertical-align:top}}
@media print{
 body{font-size:9.5pt;max-width:none;padding:0}
 sup{font-size:90%}
 .data-set{padding:0 0 5mm;border-top:none}
 .data-set:nth-of-type(2n+3),.summary,.forest,.forest-page+.forest-page{break-before:page}
 .data-set,table.rows,.plot-figure,svg,.figures,.improbable{break-inside:avoid}
 .data-set.is-long table.rows{font-size:8pt;line-height:1.2}
 .data-set.is-long th,.data-set.is-long td{padding:0 .5em}
 th,td{padding:.1em .35em}
 .body{grid-template-columns:minmax(0,1fr) 100mm;grid-template-rows:min-content 1fr;grid-template-areas:"rows plot" "figures plot";gap:.3em 5mm}
 .data-set.is-long .body{grid-template-areas:"rows plot" "rows figures"}
 .figures{display:block;margin:.7em 0 0}
 .figures dt,.figures dd{display:inline}
 .figures dd{margin-left:.5em}
 .figures dd::after{content:"";display:block}
 svg.plot{width:100mm}
 svg.plot .tick-label,svg.plot .axis-title{font-size:20.5px}
 svg .exponent{font-size:90%}
 svg.forest-panel text{font-size:15.5px}
 .key{font-size:9pt;margin-left:13mm}
 .summary tr{break-inside:avoid}
 .improbable,.summary tr.is-improbable td,.fault,.band-key::before,.fit-key::before,.point-key::before{-webkit-print-color-adjust:exact;print-color-adjust:exact}
}
)";

}  // namespace kvalo
