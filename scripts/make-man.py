#!/usr/bin/env python3
"""Writes the man page pntg.1 to standard output from the built tool's own
help texts, so that the page says what the tool says: make-man.py PNTG.

Each command's --help gives its SYNOPSIS lines, its description (the
paragraphs before its options), its options and its closing notes; the
examples and the exit statuses are the page's own.
"""
import subprocess
import sys

EXAMPLES = [
    ("pntg info --verbose *.mac", "describe MacPaint files: form, Finder name, dates, patterns, packing"),
    ("pntg decode Picture.mac", "decode to Picture.png beside the input"),
    ("pntg decode -o png/ *.mac", "decode several files into the folder png/, side by side"),
    ("pntg encode photo.jpg photo.mac", "turn a photograph into a MacPaint page (fitted, dithered)"),
    ("pntg encode --dither atkinson --stretch scan.png scan.mac", "another dither, the page filled"),
    ("pntg show Picture.mac", "draw a picture in the terminal"),
    ("pntg sheet collection/ -o sheet.png", "a contact sheet of every MacPaint file in a folder"),
    ("pntg sheet collection/ --html gallery/", "a gallery of web pages that opens from disk"),
    ("djpeg photo.jpg | pntg encode - - | pntg decode - out.png", "standard input and output"),
]

EXIT_STATUS = [
    ("0", "success"),
    ("1", "a file failed (the others were still done), or standard output could not be written"),
    ("2", "bad usage: an unknown command or option, a missing or refused value"),
    ("3", "nothing failed, but a damaged file was salvaged: only part of it, or read against the format's rules"),
]


def roff(text):
    """Text as roff: backslashes doubled, dashes escaped, a leading dot or quote guarded."""
    out = []
    for line in text.split("\n"):
        line = line.replace("\\", "\\\\").replace("-", "\\-")
        if line.startswith((".", "'")):
            line = "\\&" + line
        out.append(line)
    return "\n".join(out)


def help_text(pntg, *args):
    return subprocess.run([pntg, *args, "--help"], check=True, capture_output=True, text=True).stdout


def blocks(text):
    """The help's blocks, split at blank lines."""
    return [b for b in text.strip("\n").split("\n\n") if b.strip()]


def commands(general_help):
    listing = general_help.split("commands:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split(None, 1) for line in listing.splitlines() if line.startswith("  ")]


def command_parts(text):
    """usage lines, description paragraphs, option blocks, closing notes."""
    usage, description, options, notes = [], [], [], []
    for block in blocks(text):
        first = block.splitlines()[0]
        if first.startswith("usage:"):
            usage = [line.split("pntg ", 1)[1] for line in block.splitlines()]
        elif first.endswith("options:") or (options and first.startswith("  ")):
            options.append(block)
        elif options:
            notes.append(block)
        else:
            description.append(block)
    # The general options end the option blocks; what follows them is notes.
    return usage, description, options, notes


def paragraphs(texts):
    return "\n".join(".PP\n" + roff(" ".join(t.split())) for t in texts)


def main():
    pntg = sys.argv[1]
    version = subprocess.run([pntg, "--version"], check=True, capture_output=True, text=True).stdout.strip()
    general = help_text(pntg)
    listed = commands(general)
    page = [f'.TH PNTG 1 "" "{version}" "User Commands"', ".SH NAME",
            "pntg \\- read and write MacPaint images through the pntg filter module", ".SH SYNOPSIS"]
    parts = {name: command_parts(help_text(pntg, name)) for name, _ in listed}
    for name, _ in listed:
        for usage in parts[name][0]:
            page += [".br", f".B pntg\n{roff(usage.split(' ', 1)[0])}\n{roff(usage.split(' ', 1)[1]) if ' ' in usage else ''}"]
    page += [".SH DESCRIPTION", paragraphs([blocks(general)[1]]),
             ".PP", "The commands:"]
    for name, summary in listed:
        page += [".TP", f".B {name}", roff(summary)]
    page += [".SH COMMANDS"]
    for name, _ in listed:
        usage, description, options, notes = parts[name]
        page += [f".SS {name}", paragraphs(description)]
        for block in options:
            heading, _, body = block.partition("\n")
            if heading != "general options:":  # --help and --version: under OPTIONS
                page += [".PP", roff(heading), ".nf", roff(body), ".fi"]
        # Each command's exit statuses are those of EXIT STATUS.
        notes = [n.split("\nExit status:")[0] for n in notes if not n.startswith("Exit status:")]
        page += [paragraphs(notes)] if notes else []
    options = general.split("options:\n", 1)[1]
    page += [".SH OPTIONS", "Before the command:", ".nf", roff(options.rstrip("\n")), ".fi", ".PP",
             "Every command also takes \\fB\\-h\\fR, \\fB\\-\\-help\\fR and \\fB\\-\\-version\\fR."]
    page += [".SH EXAMPLES"]
    for command, what in EXAMPLES:
        page += [".TP", f".B {roff(command)}", roff(what)]
    page += [".SH EXIT STATUS"]
    for status, meaning in EXIT_STATUS:
        page += [".TP", f".B {status}", roff(meaning)]
    page += [".SH FILES", ".TP", ".I libpntg.so",
             "the filter module, looked for beside the executable and in the lib folder",
             "beside its bin folder (\\fB\\-\\-module\\fR names another).",
             ".SH SEE ALSO", "macptopbm(1), pbmtomacp(1)"]
    print("\n".join(p for p in page if p))


if __name__ == "__main__":
    main()
