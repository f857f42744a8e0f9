#!/usr/bin/python3
"""Writes the workbooks the tests read, with writers independent of Tarvik: openpyxl for .xlsx,
odfpy for .ods (Debian python3-openpyxl, python3-odf). Run from this folder:

    /usr/bin/python3 make_workbooks.py

The records are those of host/data/sample-import.csv, under a header row, with number cells,
date cells and text dates, a second sheet, rich text, repeated and merged cells and a formula
with its cached value. openpyxl 3.0 writes neither rich-text runs nor a formula's cached value,
so these two are set in its XML afterwards, as Excel writes them; sample.xlsx keeps its strings
in a shared-strings part (as Excel does), sample-1904.xlsx inline (as openpyxl does)."""
import datetime
import io
import re
import zipfile

import openpyxl
from odf.opendocument import OpenDocumentSpreadsheet
from odf.style import Style, TableCellProperties
from odf.number import DateStyle, Day, Month, Year, Text as NumberText
from odf.table import Table, TableRow, TableCell, CoveredTableCell
from odf.text import P, Span

D = datetime.date
HEADER = ["Patient", "INSTITUTION", "type", "TYPE MODIFIER", "Desired Date", "IMPORT STATUS"]
# PATIENT, INSTITUTION, TYPE, TYPE MODIFIER, DESIRED DATE: numbers and dates as cells of their kind.
RECORDS = [
    ["ALDEN,MARA", "TARVIK MAIN", 1, "RED TEAM", D(2027, 1, 15)],
    ["BRISK,TOMAS", "TARVIK NORTH CLINIC", 4, "SKIN CARE CLINIC", "2027-02-01"],
    [100003, "TARVIK RIVERSIDE", "=1+2", "CARDIOLOGY", None],
    ["DUNMORE,PELL", "TARVIK MAIN", 2, "BLUE TEAM NURSE", D(2027, 3, 10)],
    ["SMITH,JOHN", "TARVIK MAIN", 1, "RED TEAM", D(2027, 1, 20)],
    ["EVERLY,SANNE", "TARVIK EAST", 4, "SKIN CARE CLINIC", D(2027, 1, 20)],
    ["FALLOW,ROBIN", "TARVIK MAIN", 5, "RED TEAM", "01/20/2027"],
    ["CORVEN,ILSA", "TARVIK MAIN", 1, "PURPLE TEAM", D(2027, 1, 20)],
    ["EVERLY,SANNE", "TARVIK MAIN", 2, "RED TEAM PHYSICIAN", "13/45/2027"],
    ["ALDEN,MARA", "TARVIK MAIN", 1, "RED TEAM", D(2027, 2, 1)],
]
# Records 4 and 5 (DUNMORE, SMITH) share their INSTITUTION as one merged cell.
MERGED_ROWS = (5, 6)  # sheet rows, the header being row 1


def patch_xlsx(path, edits):
    """Rewrites parts of an .xlsx: edits maps a part name to a function of its text."""
    with zipfile.ZipFile(path) as z:
        parts = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in parts:
            if info.filename in edits:
                data = edits[info.filename](data.decode()).encode()
            z.writestr(info, data, zipfile.ZIP_DEFLATED)


def write_xlsx(path, epoch1904=False, shared=False):
    wb = openpyxl.Workbook()
    if epoch1904:
        wb.epoch = openpyxl.utils.datetime.CALENDAR_MAC_1904
    ws = wb.active
    ws.title = "Wait list"
    ws.append(HEADER)
    for record in RECORDS:
        ws.append(record + [None])
    for row in ws.iter_rows(min_row=2, min_col=5, max_col=5):
        for cell in row:
            if isinstance(cell.value, datetime.date):
                cell.number_format = "mm/dd/yyyy"
    ws.merge_cells(f"B{MERGED_ROWS[0]}:B{MERGED_ROWS[1]}")
    notes = wb.create_sheet("Notes")
    notes.append(["Called", "NOT A RECORD"])
    notes.append([True, 2.5])
    wb.save(path)

    def cached_formula(xml):
        return re.sub(r"<f>1\+2</f>(<v\s*/>|<v></v>)?", "<f>1+2</f><v>3</v>", xml, count=1)

    def rich_text(xml):
        # The first TARVIK MAIN as two runs, the first bold, with a phonetic hint that is not shown.
        return xml.replace("<is><t>TARVIK MAIN</t></is>",
                           "<is><r><rPr><b/></rPr><t xml:space=\"preserve\">TARVIK </t></r>"
                           "<r><t>MAIN</t></r><rPh sb=\"0\" eb=\"1\"><t>X</t></rPh></is>", 1)

    patch_xlsx(path, {"xl/worksheets/sheet1.xml": lambda xml: rich_text(cached_formula(xml))})
    if shared:
        share_strings(path)


def share_strings(path):
    """Moves the inline strings of every sheet into a shared-strings part, as Excel keeps them."""
    strings = []

    def to_shared(xml):
        def one(match):
            item = "<si>" + match.group(2) + "</si>"
            if item not in strings:
                strings.append(item)
            return match.group(1) + ' t="s"><v>' + str(strings.index(item)) + "</v></c>"
        return re.sub(r'(<c r="[A-Z]+[0-9]+"(?: s="[0-9]+")?) t="inlineStr"><is>(.*?)</is></c>', one, xml)

    with zipfile.ZipFile(path) as z:
        names = [i.filename for i in z.infolist()]
    patch_xlsx(path, {n: to_shared for n in names if n.startswith("xl/worksheets/sheet")})
    part = ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">%s</sst>'
            % (len(strings), len(strings), "".join(strings)))
    with zipfile.ZipFile(path, "a", zipfile.ZIP_DEFLATED) as z:
        z.writestr("xl/sharedStrings.xml", part)
    patch_xlsx(path, {
        "[Content_Types].xml": lambda xml: xml.replace(
            "</Types>", '<Override PartName="/xl/sharedStrings.xml" ContentType="application/'
            'vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>'),
        "xl/_rels/workbook.xml.rels": lambda xml: xml.replace(
            "</Relationships>", '<Relationship Id="rIdStrings" Target="sharedStrings.xml" Type="http://schemas.'
            'openxmlformats.org/officeDocument/2006/relationships/sharedStrings"/></Relationships>'),
    })


def write_ods(path):
    doc = OpenDocumentSpreadsheet()
    date_style = DateStyle(name="mdy")
    date_style.addElement(Month(style="long"))
    date_style.addElement(NumberText(text="/"))
    date_style.addElement(Day(style="long"))
    date_style.addElement(NumberText(text="/"))
    date_style.addElement(Year(style="long"))
    doc.automaticstyles.addElement(date_style)
    date_cell = Style(name="datecell", family="table-cell", datastylename="mdy")
    doc.automaticstyles.addElement(date_cell)

    def cell(value, **extra):
        if value is None:
            return TableCell(**extra)
        if isinstance(value, datetime.date):
            c = TableCell(valuetype="date", datevalue=value.isoformat(), stylename=date_cell, **extra)
            c.addElement(P(text=value.strftime("%m/%d/%Y")))
        elif isinstance(value, str) and value.startswith("="):
            c = TableCell(valuetype="float", value="3", formula="of:=1+2", **extra)
            c.addElement(P(text="3"))
        elif isinstance(value, (int, float)):
            c = TableCell(valuetype="float", value=str(value), **extra)
            c.addElement(P(text=str(value)))
        else:
            c = TableCell(valuetype="string", **extra)
            c.addElement(P(text=value))
        return c

    sheet = Table(name="Wait list")
    header = TableRow()
    for h in HEADER:
        header.addElement(cell(h))
    sheet.addElement(header)
    for number, record in enumerate(RECORDS, start=2):
        row = TableRow()
        for column, value in enumerate(record):
            if column == 1 and number == MERGED_ROWS[0]:
                row.addElement(cell(value, numberrowsspanned="2"))
            elif column == 1 and number == MERGED_ROWS[1]:
                row.addElement(CoveredTableCell())
            elif column == 1 and number == 2:
                rich = TableCell(valuetype="string")
                p = P()
                p.addElement(Span(text="TARVIK "))
                p.addText("MAIN")
                rich.addElement(p)
                row.addElement(rich)
            else:
                row.addElement(cell(value))
        # IMPORT STATUS and the sheet's other columns: empty cells repeated, as office programs write them.
        row.addElement(TableCell(numbercolumnsrepeated="1018"))
        sheet.addElement(row)
    # The empty rows below the records, one element for a million rows.
    trailing = TableRow(numberrowsrepeated="1048565")
    trailing.addElement(TableCell(numbercolumnsrepeated="1024"))
    sheet.addElement(trailing)
    doc.spreadsheet.addElement(sheet)

    # Repeated cells with a value: three records of one row element, each cell twice over columns.
    repeated = Table(name="Repeated")
    row = TableRow(numberrowsrepeated="3")
    row.addElement(cell("SAME", numbercolumnsrepeated="2"))
    row.addElement(TableCell(numbercolumnsrepeated="2"))
    row.addElement(cell(7))
    repeated.addElement(row)
    doc.spreadsheet.addElement(repeated)
    doc.save(path)


def write_bomb(path):
    """A workbook whose sheet unpacks to 64 MiB of blanks from a few kilobytes."""
    wb = openpyxl.Workbook()
    wb.save(path)
    patch_xlsx(path, {"xl/worksheets/sheet1.xml": lambda xml: xml.replace("<sheetData", " " * (64 << 20) + "<sheetData", 1)})


write_xlsx("sample.xlsx", shared=True)
write_xlsx("sample-1904.xlsx", epoch1904=True)
write_ods("sample.ods")
write_bomb("bomb.xlsx")
