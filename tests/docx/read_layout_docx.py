"""Prints what python-docx reads in a rebuilt (layout) DOCX file, one line per body element:
   section:<w>x<h>[ landscape] cols=<n> margins=<l>,<r>,<t>,<b>   for each section (twips)
   p[<style>]:<text> align=<a> ind=<left>,<first> list=<numId>/<level>   for a paragraph, then
     run:<text> font=<f> size=<pt> b=<0|1> i=<0|1> u=<0|1> colour=<RRGGBB> pos=<super|sub|->
   table:<rows>x<grid> widths=<twips,...>, then per row "row[ header]:" and per cell
     cell span=<n> merge=<restart|merged|-> fill=<RRGGBB|-> text=<paragraphs joined by "/">
   picture:<inline|anchor> <cx>x<cy> <part>   for each picture of a paragraph
   header:<text> and footer:<text> with fields shown as {PAGE}."""
import sys

import docx
from docx.oxml.ns import nsmap, qn

document = docx.Document(sys.argv[1])


def paragraph_text(p):
    out = []
    for child in p.iter():
        if child.tag == qn("w:t"):
            out.append(child.text or "")
        elif child.tag == qn("w:tab"):
            out.append("\\t")
        elif child.tag == qn("w:br"):
            out.append("\\n")
        elif child.tag == qn("w:fldSimple"):
            out.append("{" + child.get(qn("w:instr")).strip() + "}")
    text = "".join(out)
    # A field's cached result is not part of what is shown here.
    return text.replace("{PAGE}1", "{PAGE}").replace("{NUMPAGES}1", "{NUMPAGES}")


def show_paragraph(p, indent=""):
    para = docx.text.paragraph.Paragraph(p, document)
    style = para.style.style_id if p.pPr is not None and p.pPr.pStyle is not None else ""
    fmt = para.paragraph_format
    align = {None: "-", 0: "left", 1: "center", 2: "right", 3: "both"}.get(
        fmt.alignment if fmt.alignment is None else int(fmt.alignment), str(fmt.alignment))
    left = 0 if fmt.left_indent is None else round(fmt.left_indent / 635)
    first = 0 if fmt.first_line_indent is None else round(fmt.first_line_indent / 635)
    num = p.xpath("./w:pPr/w:numPr")
    listed = "-"
    if num:
        listed = num[0].xpath("./w:numId/@w:val")[0] + "/" + num[0].xpath("./w:ilvl/@w:val")[0]
    print(f"{indent}p[{style}]:{paragraph_text(p)} align={align} ind={left},{first} list={listed}")
    for drawing in p.xpath(".//w:drawing"):
        kind = "anchor" if drawing.xpath("./wp:anchor", namespaces=nsmap) else "inline"
        ext = drawing.xpath(".//wp:extent", namespaces=nsmap)[0]
        rid = drawing.xpath(".//a:blip/@r:embed", namespaces=nsmap)[0]
        part = document.part.related_parts[rid]
        print(f"{indent}  picture:{kind} {ext.get('cx')}x{ext.get('cy')} {part.partname} "
              f"{len(part.blob)}")
    for r in para.runs:
        if r._r.xpath(".//w:drawing"):
            continue
        font = r.font
        colour = "-" if font.color is None or font.color.rgb is None else str(font.color.rgb)
        pos = "super" if font.superscript else "sub" if font.subscript else "-"
        size = "-" if font.size is None else f"{font.size.pt:g}"
        print(f"{indent}  run:{r.text} font={font.name or '-'} size={size} b={int(bool(font.bold))} "
              f"i={int(bool(font.italic))} u={int(bool(font.underline))} colour={colour} pos={pos}")


def show_table(t):
    grid = t.xpath("./w:tblGrid/w:gridCol/@w:w")
    rows = t.xpath("./w:tr")
    print(f"table:{len(rows)}x{len(grid)} widths={','.join(grid)}")
    for tr in rows:
        header = " header" if tr.xpath("./w:trPr/w:tblHeader") else ""
        print(f"  row{header}:")
        for tc in tr.xpath("./w:tc"):
            span = (tc.xpath("./w:tcPr/w:gridSpan/@w:val") or ["1"])[0]
            merge = tc.xpath("./w:tcPr/w:vMerge")
            merged = "-" if not merge else (merge[0].get(qn("w:val")) or "merged")
            fill = (tc.xpath("./w:tcPr/w:shd/@w:fill") or ["-"])[0]
            texts = "/".join(paragraph_text(p) for p in tc.xpath("./w:p"))
            print(f"    cell span={span} merge={merged} fill={fill} text={texts}")


def show_section(s):
    sect = docx.section.Section(s, document.part)
    twips = lambda length: round(length / 635)
    landscape = " landscape" if sect.orientation == 1 else ""
    cols = (s.xpath("./w:cols/@w:num") or ["1"])[0]
    print(f"section:{twips(sect.page_width)}x{twips(sect.page_height)}{landscape} cols={cols} "
          f"margins={twips(sect.left_margin)},{twips(sect.right_margin)},"
          f"{twips(sect.top_margin)},{twips(sect.bottom_margin)}")


body = document.element.body
for child in body:
    if child.tag == qn("w:p"):
        show_paragraph(child)
        for s in child.xpath("./w:pPr/w:sectPr"):
            show_section(s)
    elif child.tag == qn("w:tbl"):
        show_table(child)
    elif child.tag == qn("w:sectPr"):
        show_section(child)
section = document.sections[0]
for p in section.header.paragraphs:
    if paragraph_text(p._p):
        print("header:" + paragraph_text(p._p))
for p in section.footer.paragraphs:
    if paragraph_text(p._p):
        print("footer:" + paragraph_text(p._p))
