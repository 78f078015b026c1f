"""Prints what python-docx reads in a DOCX file, one line per body paragraph:
   text:<text>|after=<points or ->   for a paragraph with text (a tab read as \\t)
   break                             for a paragraph that holds only a page break
   picture:<cx>x<cy>                 for a paragraph with an inline picture (EMU)
   empty                             for anything else
followed by a last line "pictures=<n> page=<width>x<height> margins=<l>,<r>,<t>,<b>" (twips)."""
import sys

import docx

document = docx.Document(sys.argv[1])
for paragraph in document.paragraphs:
    element = paragraph._p
    pictures = element.xpath(".//pic:pic")
    breaks = element.xpath(".//w:br[@w:type='page']")
    if pictures:
        extent = element.xpath(".//wp:extent")[0]
        print(f"picture:{extent.get('cx')}x{extent.get('cy')}")
    elif breaks and not paragraph.text.strip():
        print("break")
    elif paragraph.text:
        after = paragraph.paragraph_format.space_after
        after_text = "-" if after is None else f"{after.pt:g}"
        shown = paragraph.text.replace("\t", "\\t")
        print(f"text:{shown}|after={after_text}")
    else:
        print("empty")
section = document.sections[0]
twips = lambda length: round(length / 635)
print(
    f"pictures={len(document.inline_shapes)} "
    f"page={twips(section.page_width)}x{twips(section.page_height)} "
    f"margins={twips(section.left_margin)},{twips(section.right_margin)},"
    f"{twips(section.top_margin)},{twips(section.bottom_margin)}"
)
