#!/usr/bin/python3
"""Renders the manuals and the help page from the project's own text in docs/.

    make-docs.py <docs folder> <output folder>

writes tamberonManual.pdf, tamberonQuickStartGuide.pdf and tamberonHelp.html into the output
folder. The help page carries the sections "product", "updates" and "contact" followed by the
manual. Uses python3-markdown and weasyprint (Debian packages)."""

import pathlib
import sys

import markdown
import weasyprint

STYLE = """
@page { size: A4; margin: 22mm 20mm; @bottom-center { content: counter(page); font-size: 9pt; color: #666; } }
body { font-family: "DejaVu Sans", sans-serif; font-size: 10.5pt; line-height: 1.45; color: #1d1d1d; }
h1 { font-size: 22pt; color: #0d0d0d; border-bottom: 3px solid #4fc6f1; padding-bottom: 6pt; }
h2 { font-size: 14pt; color: #1f6f8b; margin-top: 18pt; }
table { border-collapse: collapse; margin: 8pt 0; }
th, td { border: 1px solid #bbb; padding: 3pt 8pt; text-align: left; }
th { background: #e9f6fc; }
code { font-family: "DejaVu Sans Mono", monospace; font-size: 9.5pt; background: #f1f1f1; padding: 0 2pt; }
strong { color: #0d0d0d; }
"""

SCREEN_STYLE = """
body { background: #141414; color: #d6d6d6; max-width: 52em; margin: 2em auto; padding: 0 1.5em; }
h1 { color: #f5f5f5; } h2 { color: #4fc6f1; } strong { color: #f5f5f5; }
th { background: #262626; } th, td { border-color: #3a3a3a; }
code { background: #262626; }
"""


def to_html(text):
    return markdown.markdown(text, extensions=["tables", "attr_list"], output_format="html5")


def page(title, body, extra_style=""):
    return ("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
            f"<title>{title}</title><style>{STYLE}{extra_style}</style></head>"
            f"<body>{body}</body></html>\n")


def write_pdf(source, title, target):
    html = page(title, to_html(source.read_text(encoding="utf-8")))
    weasyprint.HTML(string=html).write_pdf(str(target))


def main():
    docs, out = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    out.mkdir(parents=True, exist_ok=True)

    write_pdf(docs / "manual.md", "Tamberon Manual", out / "tamberonManual.pdf")
    write_pdf(docs / "quickstart.md", "Tamberon Quick Start Guide", out / "tamberonQuickStartGuide.pdf")

    # The manual's own title gives way to the help page's.
    manual = (docs / "manual.md").read_text(encoding="utf-8").split("\n", 1)[1]
    body = to_html((docs / "help.md").read_text(encoding="utf-8")) + to_html(manual)
    (out / "tamberonHelp.html").write_text(page("Tamberon Help", body, SCREEN_STYLE), encoding="utf-8")


if __name__ == "__main__":
    main()
