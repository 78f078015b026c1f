"""PDF to DOCX in layout mode beside LibreOffice's PDF import, on Word documents of known
structure (tests/docx/layout/make_documents.py) printed to PDF by LibreOffice:
    layout_bench.py QUORVANE_CLI WORKDIR [COUNT]
For each document, in turn: Quorvane --layout, LibreOffice's import, Quorvane's plain mode
(each a process of its own, timed wall-clock, with its peak memory); then every result is
compared with the source (compare.py) and drawn back to PDF by LibreOffice for its page count.
Last, the peak memory of --layout against the number of pages (one document's pages repeated)."""
import json
import os
import resource
import shutil
import statistics
import subprocess
import sys
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
LAYOUT = HERE.parent.parent / "tests" / "docx" / "layout"
PYTHON = "/usr/bin/python3"


def soffice(profile, *args):
    subprocess.run(["soffice", f"-env:UserInstallation=file://{profile}", "--headless",
                    "--norestore", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)


def timed(command):
    """Wall time and peak resident memory (MB) of one process."""
    start = time.perf_counter()
    before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
    return elapsed, max(peak, before) / 1024


def pages(pdf):
    out = subprocess.run(["pdfinfo", str(pdf)], check=True, capture_output=True, text=True).stdout
    return int(next(l.split()[1] for l in out.splitlines() if l.startswith("Pages:")))


def peak_memory(cli, pdf, out):
    result = subprocess.run(["/usr/bin/time", "-f", "%M", cli, "convert", "--layout", "--to",
                             "docx", "--out", str(out), str(pdf)], capture_output=True, text=True,
                            check=True)
    return int(result.stderr.strip().splitlines()[-1]) / 1024


def main():
    cli = str(Path(sys.argv[1]).resolve())
    work = Path(sys.argv[2]).resolve()
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 24
    shutil.rmtree(work, ignore_errors=True)
    source = work / "source"
    profile = work / "profile"
    subprocess.run([PYTHON, str(LAYOUT / "make_documents.py"), str(source), str(count)],
                   check=True)
    names = [f"doc{i:02d}" for i in range(count)]
    soffice(profile, "--convert-to", "pdf", "--outdir", str(source),
            *[str(source / f"{n}.docx") for n in names])
    outs = {kind: work / kind for kind in ("layout", "libreoffice", "plain")}
    for out in outs.values():
        out.mkdir()
    times = {kind: [] for kind in outs}
    for n in names:
        pdf = str(source / f"{n}.pdf")
        times["layout"].append(timed([cli, "convert", "--layout", "--to", "docx", "--out",
                                      str(outs["layout"]), pdf])[0])
        start = time.perf_counter()
        soffice(profile, "--infilter=writer_pdf_import", "--convert-to", "docx", "--outdir",
                str(outs["libreoffice"]), pdf)
        times["libreoffice"].append(time.perf_counter() - start)
        times["plain"].append(timed([cli, "convert", "--to", "docx", "--out", str(outs["plain"]),
                                     pdf])[0])
    rows = {}
    for kind, out in outs.items():
        back = work / f"{kind}-back"
        soffice(profile, "--convert-to", "pdf", "--outdir", str(back),
                *[str(out / f"{n}.docx") for n in names])
        scores = []
        for n in names:
            result = subprocess.run([PYTHON, str(LAYOUT / "compare.py"),
                                     str(source / f"{n}.json"), str(out / f"{n}.docx")],
                                    check=True, capture_output=True, text=True)
            score = json.loads(result.stdout)
            score["pages_kept"] = int(pages(back / f"{n}.pdf") == pages(source / f"{n}.pdf"))
            scores.append(score)
        rows[kind] = scores
    print(f"{count} documents, {sum(pages(source / f'{n}.pdf') for n in names)} pages; "
          f"{os.cpu_count()} cores, a shared machine (wall times are noisy)")
    print("| converter | text | paragraphs (F1) | bold, italic, size agree | tables found "
          "| cells right | pictures found | header and footer | page count kept "
          "| time a document (median) |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for kind, label in (("plain", "Quorvane plain"), ("layout", "Quorvane --layout"),
                        ("libreoffice", "LibreOffice's PDF import")):
        s = rows[kind]
        mean = lambda key: statistics.mean(x[key] for x in s)
        tables = sum(x["tables"] for x in s)
        source_tables = sum(x["source_tables"] for x in s)
        pictures = sum(x["pictures"] for x in s)
        source_pictures = sum(x["source_pictures"] for x in s)
        print(f"| {label} | {mean('text'):.3f} | {mean('paragraphs'):.3f} "
              f"| {mean('formatting'):.3f} | {tables} of {source_tables} | {mean('cells'):.3f} "
              f"| {pictures} of {source_pictures} | {sum(x['header_footer'] for x in s)} of "
              f"{len(s)} | {sum(x['pages_kept'] for x in s)} of {len(s)} "
              f"| {statistics.median(times[kind]):.3f} s |")
    # Memory against the number of pages: one document, and its pages repeated up to thirty
    # times over (each copy with fonts of its own, as pdfunite copies them).
    memory = work / "memory"
    memory.mkdir()
    short = source / f"{names[0]}.pdf"
    figures = []
    for copies in (1, 4, 15, 30):
        pdf = short
        if copies > 1:
            pdf = work / f"copies{copies}.pdf"
            subprocess.run(["pdfunite", *([str(short)] * copies), str(pdf)], check=True)
        figures.append(f"{pages(pdf)} pages {peak_memory(cli, pdf, memory):.1f} MB")
    print("peak memory of --layout: " + ", ".join(figures))

if __name__ == "__main__":
    main()
