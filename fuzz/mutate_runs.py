#!/usr/bin/env python3
"""Whole-program mutation runs: vlk on mutated copies of the bundled examples.

Each run copies one example folder (examples/<name>) into a scratch folder, makes exactly
one change to it (a number replaced by an extreme or absurd value, a line deleted,
duplicated or blanked, a word misspelt, a file missing, empty or truncated, other line
ends, a byte-order mark, a changed command-line switch), runs the vlk executable there with
a time limit and checks what a user would be hurt by:

  - a sanitizer report, a signal, a hang, an internal error (exit status 2, which is also
    how a failed array bounds check ends), any exit status but 0 (done) or 1 (refused);
  - a file left under a temporary name;
  - on exit status 0: NaN, Infinity or an overflow field ("***") in any file the run
    wrote, a negative count in a spectrum column of the fit, partial-spectra and IDF files,
    a negative thickness or amount in the depth profiles, and a missing or empty input
    file (other than the measured spectrum) that the run did not refuse.

A fixed seed chooses the mutations: run k of an example is the same change every time, and
every run prints its change, so a finding is repeated with --example NAME --only K --keep.

  python3 fuzz/mutate_runs.py --vlk build/strict/vlk                      # all examples
  python3 fuzz/mutate_runs.py --vlk build/strict/vlk --example nra --runs 500 --jobs 4
  python3 fuzz/mutate_runs.py --vlk build/strict/vlk --example rbs --only 17 --keep /tmp/r17

Changes are made under the plain simulation command line and, for a share of the runs,
with smoothing and the peak search, the isotopic distribution or Poisson noise switched on.
--self-test checks the checks themselves on the unchanged examples' result files.

--allow REGEX (or --allow-file, one regex per line) marks a finding as known when it
matches "<finding> | <detail> | <change>" as printed, for exploring past faults that are
already being mended; the test run uses none.
Exit status: 0 when no run found anything (allowed findings aside), 1 otherwise.
"""

import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
TIMED_OUT = -999   # the status recorded for a run stopped at the time limit


@dataclass
class Example:
    name: str
    batch: str
    # Files of the folder that vlk does not read (inputs of the stand-alone X-ray front end).
    unused: tuple = ()
    # A working folder beyond the bundled examples: the bundled example `base` with the files
    # of fuzz/run_folders/<name> (when there is one) laid over it.
    base: str = ""
    # The command line of the family (batch name and argument 3 on), when not the simulation
    # variants of BASE_VARIANTS.
    args: tuple = ()
    # The files a change is made to, when not every file of the folder.
    targets: tuple = ()
    # Input files the run may go on without, saying so (none today: a background file that
    # cannot be read ends the run, naming it and its "ds" line).
    optional: tuple = ()


EXAMPLES = {
    "rbs": Example("rbs", "ausio2si"),
    "ebs": Example("ebs", "ausio2si"),
    "nra": Example("nra", "lif"),
    "nrp": Example("nrp", "al27pg"),
    "pixe": Example("pixe", "steel", ("dialogue.txt", "steel.inp", "steel.smp", "mylar.flt")),
    # Double scattering: a background file and the calculation ("ds fast") with its cache file;
    # the changes are made to these two (the other files are the RBS example's, and a changed
    # one only has the cache computed again, a minute under the sanitizers).
    "rbs_ds": Example("rbs_ds", "ausio2si", base="rbs", args=("0", "1", "1", "0", "0", "0"),
                      targets=("back.dat", "ausd0101.dat")),
    # Roughness models 1 and 2 and void spherical inclusions.
    "rbs_rough": Example("rbs_rough", "ausio2si", base="rbs", args=("0", "3", "1", "0", "0", "0"),
                         targets=("ausio2si.str", "vlk.prf")),
    # A fit by annealing (option 1, the fastest schedule) that must end by its stop test.
    # (An annealing starts from its own guess: the profile file is not read.)
    "rbs_fit": Example("rbs_fit", "ausio2si", ("vlk.prf",), base="rbs", args=("1", "3", "1", "0", "0", "0")),
}
# The families of the CI's test that are not bundled examples: few runs each.
FAMILIES = ("rbs_ds", "rbs_rough", "rbs_fit")

# Command line of a simulation-only run: batch, run option, compression, resolution
# convolution, isotopes, smoothing, point-by-point profile.
BASE_ARGS = ["0", "0", "1", "0", "0", "0"]
# The command lines a change is made under: mostly the plain one, else with smoothing and
# the peak search, with the isotopic distribution, or with Poisson noise added.
BASE_VARIANTS = [(6, "", BASE_ARGS), (2, "smoothing", ["0", "0", "1", "0", "1", "0"]),
                 (1, "isotopes", ["0", "0", "1", "1", "0", "0"]),
                 (1, "Poisson noise", ["pp", "0", "1", "0", "0", "0"])]
ARG_VALUES = {0: ["p", "pp", "0", "00", "-1"], 1: ["1", "2", "-1", "99999", "x"],
              2: ["0", "2", "-1"], 3: ["1", "2", "-1"], 4: ["1", "2", "-3"], 5: ["1", "2", "-1"]}

# Values no sample can have, and values at the edges of the number types.
BAD_NUMBERS = ["-1", "0", "1e38", "-1e38", "1e-30", "360", "-360", "181", "nan", "inf",
               "-inf", "2147483648", "-2147483649", "99999", "1e39", "1e309", "0.5", "-0.001",
               "1e10", "3"]

NUMBER = re.compile(r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eEdD][-+]?\d+)?")
TOKEN = re.compile(r"\S+")


@dataclass
class Mutation:
    kind: str
    text: str           # how the change is printed
    target: str = ""    # the file it changed, when it changed one


@dataclass
class Outcome:
    status: int
    findings: list = field(default_factory=list)   # (signature, detail)
    seconds: float = 0.0
    last_line: str = ""


# --- mutations ------------------------------------------------------------------------------

def read_lines(path):
    return path.read_bytes().decode("latin-1").splitlines(keepends=True)


def write_lines(path, lines):
    path.write_bytes("".join(lines).encode("latin-1"))


def pick_line(rng, lines, want=None):
    """Index of a random line (one that `want` accepts, when given), or None."""
    idx = [i for i, line in enumerate(lines) if want is None or want(line)]
    return rng.choice(idx) if idx else None


def replace_token(line, match, new):
    return line[:match.start()] + new + line[match.end():]


def mutate_number(rng, path, lines):
    i = pick_line(rng, lines, lambda s: NUMBER.search(s) is not None)
    if i is None:
        return None
    matches = [m for m in TOKEN.finditer(lines[i]) if NUMBER.fullmatch(m.group().rstrip(","))]
    if not matches:
        matches = list(NUMBER.finditer(lines[i]))
    m = rng.choice(matches)
    old = m.group()
    new = rng.choice([b for b in BAD_NUMBERS if b != old])
    if old.endswith(",") and not new.endswith(","):
        new += ","
    lines[i] = replace_token(lines[i], m, new)
    write_lines(path, lines)
    return f"line {i + 1}: '{old}' -> '{new}'"


def typo(rng, word):
    how = rng.randrange(6)
    if how == 0 and any(c.isdigit() for c in word):   # HfO2 -> HfO3
        k = rng.choice([j for j, c in enumerate(word) if c.isdigit()])
        return word[:k] + str((int(word[k]) + 1) % 10) + word[k + 1:]
    if how == 1 and len(word) > 1:                      # a letter dropped
        k = rng.randrange(len(word))
        return word[:k] + word[k + 1:]
    if how == 2:                                        # a letter doubled
        k = rng.randrange(len(word))
        return word[:k + 1] + word[k:]
    if how == 3:                                        # case swapped
        return word.swapcase()
    if how == 4:                                        # a neighbour's letter
        k = rng.randrange(len(word))
        return word[:k] + rng.choice("xqzQ7") + word[k + 1:]
    return word + rng.choice(["x", "2", ".", "_"])


def mutate_word(rng, path, lines):
    i = pick_line(rng, lines, lambda s: any(not NUMBER.fullmatch(t) for t in s.split()))
    if i is None:
        return None
    matches = [m for m in TOKEN.finditer(lines[i]) if not NUMBER.fullmatch(m.group())]
    m = rng.choice(matches)
    new = typo(rng, m.group())
    if new == m.group():
        new += "x"
    lines[i] = replace_token(lines[i], m, new)
    write_lines(path, lines)
    return f"line {i + 1}: word '{m.group()}' -> '{new}'"


def mutate_drop_token(rng, path, lines):
    i = pick_line(rng, lines, lambda s: len(s.split()) > 1)
    if i is None:
        return None
    m = rng.choice(list(TOKEN.finditer(lines[i])))
    lines[i] = replace_token(lines[i], m, "")
    write_lines(path, lines)
    return f"line {i + 1}: word '{m.group()}' removed"


def mutate_delete_line(rng, path, lines):
    i = pick_line(rng, lines)
    if i is None:
        return None
    old = lines.pop(i)
    write_lines(path, lines)
    return f"line {i + 1} deleted ('{old.strip()[:40]}')"


def mutate_duplicate_line(rng, path, lines):
    i = pick_line(rng, lines)
    if i is None:
        return None
    lines.insert(i, lines[i])
    write_lines(path, lines)
    return f"line {i + 1} duplicated ('{lines[i].strip()[:40]}')"


def mutate_blank_line(rng, path, lines):
    i = rng.randrange(len(lines) + 1)
    blank = rng.choice(["\n", "   \n"])
    lines.insert(i, blank)
    write_lines(path, lines)
    return f"blank line inserted before line {i + 1}"


def mutate_swap_lines(rng, path, lines):
    if len(lines) < 2:
        return None
    i = rng.randrange(len(lines) - 1)
    lines[i], lines[i + 1] = lines[i + 1], lines[i]
    write_lines(path, lines)
    return f"lines {i + 1} and {i + 2} swapped"


def mutate_missing(rng, path, lines):
    path.unlink()
    return "file missing"


def mutate_empty(rng, path, lines):
    path.write_bytes(b"")
    return "file empty"


def mutate_truncate(rng, path, lines):
    data = path.read_bytes()
    if len(data) < 2:
        return None
    cut = rng.randrange(1, len(data))
    path.write_bytes(data[:cut])
    return f"truncated to {cut} of {len(data)} bytes"


def mutate_line_ends(rng, path, lines):
    end = rng.choice(["\r", "\r\n"])
    write_lines(path, [line.rstrip("\r\n") + end for line in lines])
    return "line ends " + ("CR only" if end == "\r" else "CR LF")


def mutate_bom(rng, path, lines):
    path.write_bytes(b"\xef\xbb\xbf" + path.read_bytes())
    return "UTF-8 byte-order mark added"


def mutate_tabs(rng, path, lines):
    write_lines(path, [re.sub(r"(?<=\S) +(?=\S)", "\t", line) for line in lines])
    return "spaces between words made tabs"


def mutate_no_last_newline(rng, path, lines):
    data = path.read_bytes().rstrip(b"\r\n")
    path.write_bytes(data)
    return "no line end after the last line"


FILE_MUTATIONS = [  # (weight, name, function)
    (34, "number", mutate_number),
    (9, "word", mutate_word),
    (4, "drop-word", mutate_drop_token),
    (7, "delete-line", mutate_delete_line),
    (6, "duplicate-line", mutate_duplicate_line),
    (3, "blank-line", mutate_blank_line),
    (3, "swap-lines", mutate_swap_lines),
    (4, "missing", mutate_missing),
    (3, "empty", mutate_empty),
    (5, "truncate", mutate_truncate),
    (4, "line-ends", mutate_line_ends),
    (3, "bom", mutate_bom),
    (2, "tabs", mutate_tabs),
    (1, "no-last-newline", mutate_no_last_newline),
]
ARGUMENT_WEIGHT = 4


def is_cache(name, batch):
    """A cache file of a run (double scattering, pile-up): "<bat>d<ss><gg>.dat", "<bat>u<ss><gg>.dat"."""
    return re.fullmatch(re.escape(batch[:3].lower()) + r"[du]\d{4}\.dat", name.lower()) is not None


def choose_mutation(rng, folder, example, files):
    """Applies one change to `files` of the copy in `folder`; returns the Mutation and the
    arguments."""
    if example.args:
        return apply_change(rng, folder, example, list(example.args), files)
    r = rng.uniform(0, sum(w for w, _, _ in BASE_VARIANTS))
    for weight, label, base in BASE_VARIANTS:
        if r < weight:
            break
        r -= weight
    mutation, args = apply_change(rng, folder, example, base, files)
    if label:
        mutation.text = f"[{label}] {mutation.text}"
    return mutation, args


def apply_change(rng, folder, example, base, names):
    args = [example.batch] + base
    files = sorted(n for n in names if n not in example.unused)
    # A family that names its files to change keeps its command line too.
    argument_weight = 0 if example.targets else ARGUMENT_WEIGHT
    total = sum(w for w, _, _ in FILE_MUTATIONS) + argument_weight
    for _ in range(20):
        r = rng.uniform(0, total)
        if r < argument_weight:
            k = rng.choice(sorted(ARG_VALUES))
            if k == 0 and example.args:   # a family keeps its run option
                k = 1
            value = rng.choice([a for a in ARG_VALUES[k] if a != base[k]])
            args[k + 1] = value
            return Mutation("argument", f"argument {k + 2}: '{base[k]}' -> '{value}'"), args
        r -= argument_weight
        for weight, kind, func in FILE_MUTATIONS:
            if r < weight:
                break
            r -= weight
        name = rng.choice(files)
        path = folder / name
        text = func(rng, path, read_lines(path))
        if text is not None:
            return Mutation(kind, f"{name}: {text}", name), args
    raise RuntimeError("no mutation applies to " + str(folder))


# --- checks ---------------------------------------------------------------------------------

SANITIZER = re.compile(r"ERROR: (AddressSanitizer|LeakSanitizer): ([\w-]+)|"
                       r"(runtime error): (.*)|SUMMARY: (UndefinedBehaviorSanitizer)")
FRAME = re.compile(r"#\d+ 0x[0-9a-f]+ in (.*) (\S+)$", re.M)
NONFINITE = re.compile(r"(?<![A-Za-z_])(nan|inf|infinity)(?![A-Za-z_])|\*{3,}", re.IGNORECASE)
FLOAT = r"[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?"


def source_frame(text):
    """file:line of the first stack frame in the project's own sources (the array class's
    own checks skipped)."""
    for fn, loc in FRAME.findall(text):
        m = re.search(r"(?:^|/)(src/[^:]+:\d+)", loc)
        if m and "toolbox/farray.h" not in m.group(1):
            return m.group(1)
    return "?"


def sanitizer_finding(output):
    m = SANITIZER.search(output)
    if not m:
        return None
    if m.group(1):
        kind = f"{m.group(1)} {m.group(2)}"
    elif m.group(3):
        # "src/x.cpp:12:5: runtime error: signed integer overflow: ..."
        line_start = output.rfind("\n", 0, m.start()) + 1
        where = output[line_start:m.start()].strip().rstrip(":")
        m_src = re.search(r"(?:^|/)(src/[^:]+:\d+)", where)
        where = m_src.group(1) if m_src else where
        what = re.sub(r"-?\d[\w.+-]*", "N", m.group(4))[:70]
        return f"ubsan {what} at {where}"
    else:
        kind = m.group(5)
    return f"{kind} at {source_frame(output[m.start():])}"


def scan_nonfinite(path, text):
    for n, line in enumerate(text.splitlines(), 1):
        m = NONFINITE.search(line)
        if m:
            return n, m.group()
    return None


def negative_in(tokens):
    for t in tokens:
        try:
            if float(t) < 0:
                return t
        except ValueError:
            pass
    return None


def scan_fit_file(text):
    """Fit file: the count columns of every row below the column heading ("channel data
    fit", "energy data fit", "depth data fit", PIXE "element data error fit")."""
    lines = text.splitlines()
    try:
        start = next(i for i, line in enumerate(lines)
                     if line.split()[:1] in (["channel"], ["energy"], ["depth"], ["element"]))
    except StopIteration:
        return None
    heading = lines[start].split()
    for n in range(start + 1, len(lines)):
        cols = lines[n].split()
        if heading[0] == "element":      # "Fe K:  data error fit"
            pairs = zip(heading[1:], cols[-3:])
        elif heading[0] == "depth":      # the data of a depth profile may be a logarithm
            pairs = zip(heading[2:], cols[2:])
        else:
            pairs = zip(heading[1:], cols[1:])
        for name, value in pairs:
            if negative_in([value]):
                return n + 1, name + " column", value
    return None


def scan_partials(text):
    lines = text.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.strip().startswith("channel elements"))
    except StopIteration:
        return None
    for n in range(start + 1, len(lines)):
        bad = negative_in(t for t in lines[n].split() if "E" in t)
        if bad:
            return n + 1, "partial counts", bad
    return None


def scan_profile(text):
    lines = text.splitlines()
    try:
        start = next(i for i, line in enumerate(lines) if line.startswith("total_thick"))
    except StopIteration:
        return None
    for n in range(start + 1, len(lines)):
        bad = negative_in(lines[n].split())
        if bad:
            return n + 1, "amounts", bad
    return None


def scan_profile_written(text):
    lines = text.splitlines()
    try:
        nlay = int(lines[0].split()[0])
    except (IndexError, ValueError):
        return None
    for n in range(1, min(nlay, len(lines) - 1) + 1):
        bad = negative_in(lines[n].split())
        if bad:
            return n + 1, "layers", bad
    return None


INPUT_COPIES = re.compile(r"<vlk:(bat|spc|str|geo|prf|ord)>.*?</vlk:\1>", re.S)
IDF_BLOCK = re.compile(r"<(simpledata|complexdata)>(.*?)</\1>", re.S)


def scan_idf(text):
    """The counts of every spectrum in the IDF document: <y> of simple data whose y axis is
    in counts, and the items of complex data past the x dimensions."""
    for m in IDF_BLOCK.finditer(text):
        body = m.group(2)
        if m.group(1) == "simpledata":
            ya = re.search(r"<yaxis>.*?<axisunit>(.*?)</axisunit>", body, re.S)
            y = re.search(r"<y>(.*?)</y>", body, re.S)
            if ya and y and ya.group(1).strip() == "counts":
                bad = negative_in(y.group(1).split())
                if bad:
                    return text.count("\n", 0, m.start()) + 1, "simple-data counts", bad
        else:
            dx = re.search(r"<datadimensionx>\s*(\d+)", body)
            nx = int(dx.group(1)) if dx else 1
            units = re.findall(r"<axisunit>(.*?)</axisunit>", body)
            ycount = [u.strip() == "counts" for u in units[nx:]]
            for e in re.finditer(r"<dataentry>(.*?)</dataentry>", body, re.S):
                items = re.findall(r"<dataitem>(.*?)</dataitem>", e.group(1))
                vals = [v for v, c in zip(items[nx:], ycount) if c]
                bad = negative_in(vals)
                if bad:
                    return text.count("\n", 0, m.start() + e.start()) + 1, "complex-data counts", bad
    return None


def result_scanner(name, batch3):
    n = name.lower()
    if not n.startswith(batch3.lower()):
        return None
    rest = n[len(batch3):]
    if n.endswith(".idf"):
        return scan_idf
    if re.fullmatch(r"f\d{4}\.dat", rest):
        return scan_fit_file
    if re.fullmatch(r"x\d{4}\.dat", rest):
        return scan_partials
    if re.fullmatch(r"pe?\d{2}\.dat", rest):
        return scan_profile
    if re.fullmatch(r"\d{2}\.prf", rest):
        return scan_profile_written
    return None


def spectrum_file(folder, batch):
    """First word of the batch file: the measured spectrum, which a simulation may lack."""
    try:
        return (folder / (batch + ".spc")).read_text("latin-1").split()[0]
    except (OSError, IndexError):
        return ""


def check_run(folder, before, output, status, mutation, data_file, batch, optional=()):
    findings = []
    san = sanitizer_finding(output)
    if san:
        findings.append((san, ""))
    if "internal error" in output:
        line = next(l for l in output.splitlines() if "internal error" in l)
        what = re.sub(r"(?<!\w)-?\d+(?!\w)", "N", line.split("internal error:", 1)[-1].strip())[:90]
        findings.append((f"internal error: {what}", line.strip()))
    if status == "timeout":
        findings.append(("hang (time limit)", ""))
    elif status < 0:
        try:
            name = signal.Signals(-status).name
        except ValueError:
            name = str(-status)
        findings.append((f"signal {name}", ""))
    elif status not in (0, 1) and not findings:
        findings.append((f"exit status {status}", ""))
    files = {p.name: p for p in folder.iterdir() if p.is_file()}
    for name in files:
        if name.endswith(".tmp") or ".tmp" in name:
            findings.append(("file left under a temporary name", name))
    if status == 0:
        # A cache file missing or empty is computed again.
        if mutation.kind in ("missing", "empty") and mutation.target != data_file \
                and not is_cache(mutation.target, batch) and mutation.target not in optional:
            findings.append((f"{mutation.kind} input accepted", mutation.target))
        written = [p for name, p in files.items()
                   if name not in before or p.stat().st_mtime_ns != before[name]]
        batch3 = batch[:3]
        for p in sorted(written):
            if p.name == ".console_out":
                continue
            text = p.read_bytes().decode("latin-1")
            if p.name.lower().endswith(".idf"):
                # The document carries copies of the input files; a word in them (a comment
                # of the geometry file, say) is not a value the run computed.
                text = INPUT_COPIES.sub(lambda m: "\n" * m.group().count("\n"), text)
            bad = scan_nonfinite(p, text)
            kind = file_kind(p.name, batch3)
            if bad:
                what = "number too wide for its field" if bad[1].startswith("*") else "non-finite value"
                findings.append((f"{what} in the {kind}", f"{p.name}:{bad[0]}: {bad[1]}"))
                continue
            scanner = result_scanner(p.name, batch3)
            bad = scanner(text) if scanner else None
            if bad:
                findings.append((f"negative value in the {kind} ({bad[1]})", f"{p.name}:{bad[0]}: {bad[2]}"))
    return findings


def file_kind(name, batch3):
    n = name.lower()
    rest = n[len(batch3):] if n.startswith(batch3.lower()) else n
    for pattern, kind in ((r".*\.idf", "IDF document"), (r"f\d{4}\.dat", "fit file"),
                          (r"x\d{4}\.dat", "partial spectra"), (r"pe?\d{2}\.dat", "depth profiles"),
                          (r"\d{2}\.prf", "profile written back"), (r"\d{2}\.res", "results file"),
                          (r"\d{2}\.log", "log"), (r"peak\d{2}\.pe", "peak list")):
        if re.fullmatch(pattern, rest):
            return kind
    return "file " + name


# --- running --------------------------------------------------------------------------------

def copy_folder(example, folder):
    """The example's folder, or the family's base example with its own files laid over it."""
    shutil.copytree(ROOT / "examples" / (example.base or example.name), folder)
    own = ROOT / "fuzz" / "run_folders" / example.name
    if example.base and own.is_dir():
        for p in own.iterdir():
            if p.is_file() and p.name != "README":
                shutil.copy2(p, folder / p.name)


def unchanged_args(example):
    return [example.batch] + (list(example.args) if example.args else BASE_ARGS)


def run_one(opts, example, k, keep=None):
    rng = random.Random(f"{opts.seed}/{example.name}/{k}")
    scratch = Path(tempfile.mkdtemp(prefix=f"vlk_mut_{example.name}_{k}_"))
    folder = scratch / example.name
    try:
        copy_folder(example, folder)
        env = dict(os.environ)
        env["DAVEZEV"] = str(opts.data)
        env["ASAN_OPTIONS"] = ("detect_leaks=1:exitcode=86:allocator_may_return_null=1:"
                               "max_allocation_size_mb=3000:hard_rss_limit_mb=3000")
        env["UBSAN_OPTIONS"] = "print_stacktrace=1:halt_on_error=1:exitcode=87"
        data_file = spectrum_file(folder if example.base else ROOT / "examples" / example.name,
                                  example.batch)
        inputs = set(example.targets) or {p.name for p in folder.iterdir() if p.is_file()}
        if opts.baseline:
            mutation, args = Mutation("none", "unchanged"), unchanged_args(example)
        else:
            mutation, args = choose_mutation(rng, folder, example, inputs)
        before = {p.name: p.stat().st_mtime_ns for p in folder.iterdir() if p.is_file()}
        start = time.monotonic()
        try:
            proc = subprocess.run([str(opts.vlk)] + args, cwd=folder, env=env,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=opts.timeout,
                                  start_new_session=True)
            status, output = proc.returncode, proc.stdout.decode("latin-1")
        except subprocess.TimeoutExpired as e:
            status, output = "timeout", (e.stdout or b"").decode("latin-1")
        seconds = time.monotonic() - start
        findings = check_run(folder, before, output, status, mutation, data_file, example.batch,
                             example.optional)
        lines = [l.strip() for l in output.splitlines() if l.strip()]
        outcome = Outcome(status if status != "timeout" else TIMED_OUT, findings, seconds,
                          lines[-1][:100] if lines else "")
        if keep is not None:
            if keep.exists():
                shutil.rmtree(keep)
            shutil.copytree(folder, keep)
            (keep / "console.txt").write_text(output)
        return k, mutation, outcome
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def negate_last_number(line):
    m = list(re.finditer(FLOAT, line))[-1]
    return line[:m.start()] + "-0.5E+01" + line[m.end():]


def self_test(opts):
    """The checks themselves: each example run unchanged passes them, and a copy of its
    result files with one count made negative (or NaN) fails them, while a negative value in
    a column that is not a count (channel energy) passes."""
    opts.baseline = True
    problems = []
    for name in ("rbs", "nrp", "pixe"):
        keep = Path(tempfile.mkdtemp(prefix="vlk_mut_check_")) / name
        try:
            _, _, out = run_one(opts, EXAMPLES[name], 0, keep)
            if out.status != 0 or out.findings:
                problems.append(f"{name}: the unchanged example fails: {out.status} {out.findings}")
                continue
            batch3 = EXAMPLES[name].batch[:3]
            for p in sorted(keep.iterdir()):
                scanner = result_scanner(p.name, batch3)
                if scanner is None:
                    continue
                lines = p.read_text("latin-1").splitlines()
                cases = []
                if scanner is scan_idf:
                    last_count = max(i for i, l in enumerate(lines) if "<dataitem>" in l)
                    cases.append((last_count, True))
                    energy = [i for i, l in enumerate(lines) if "<dataitem>" in l]
                    if name == "rbs":          # channel, energy, counts...: the energy item
                        cases.append((energy[1], False))
                elif scanner is scan_profile_written:
                    cases.append((1, True))        # the first layer
                else:
                    cases.append((max(i for i, l in enumerate(lines) if re.search(FLOAT, l)), True))
                for i, expect in cases:
                    bad = list(lines)
                    bad[i] = negate_last_number(bad[i]) if expect else bad[i].replace("> ", ">-", 1).replace(">-0.0", ">-0.5")
                    found = scanner("\n".join(bad)) is not None
                    if found != expect:
                        problems.append(f"{p.name}: a negative value on line {i + 1} "
                                        f"{'passes' if expect else 'fails'} the check")
                nan = list(lines)
                nan[-1] = nan[-1] + " NaN"
                if scan_nonfinite(p, "\n".join(nan)) is None:
                    problems.append(f"{p.name}: NaN passes the check")
        finally:
            shutil.rmtree(keep.parent, ignore_errors=True)
    for line in problems:
        print(line)
    print("checks of the checks: " + ("failed" if problems else "passed"))
    return 1 if problems else 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--vlk", type=Path, required=True, help="the vlk executable")
    ap.add_argument("--data", type=Path, default=ROOT / "data", help="installation folder (DAVEZEV)")
    ap.add_argument("--example", action="append", choices=sorted(EXAMPLES),
                    help="example to mutate (repeatable; default all)")
    ap.add_argument("--runs", type=int, default=40, help="runs per example")
    ap.add_argument("--first", type=int, default=0, help="number of the first run")
    ap.add_argument("--only", type=int, action="append", help="run only this run number")
    ap.add_argument("--seed", default="1", help="seed of the mutations")
    ap.add_argument("--jobs", type=int, default=1, help="runs at a time")
    ap.add_argument("--timeout", type=float, default=60, help="seconds a run may take")
    ap.add_argument("--keep", type=Path, help="with one --only: copy the run's folder here")
    ap.add_argument("--allow", action="append", default=[], help="regex of a known finding")
    ap.add_argument("--allow-file", type=Path, help="file of regexes of known findings")
    ap.add_argument("--baseline", action="store_true",
                    help="run the examples unchanged (each must pass every check)")
    ap.add_argument("--self-test", action="store_true",
                    help="check the checks on the unchanged examples' result files")
    ap.add_argument("--quiet", action="store_true", help="print only the runs that found something")
    opts = ap.parse_args()
    opts.vlk = opts.vlk.resolve()
    opts.data = opts.data.resolve()
    allow = list(opts.allow)
    if opts.allow_file:
        allow += [l.strip() for l in opts.allow_file.read_text().splitlines()
                  if l.strip() and not l.startswith("#")]
    allowed = [re.compile(a) for a in allow]
    if opts.self_test:
        return self_test(opts)

    names = opts.example or sorted(EXAMPLES)
    numbers = [0] if opts.baseline else opts.only or list(range(opts.first, opts.first + opts.runs))
    jobs = [(EXAMPLES[n], k) for n in names for k in numbers]
    keep = opts.keep if (opts.keep and len(jobs) == 1) else None

    failed, known, statuses, signatures = 0, 0, {}, {}
    t0 = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
        futures = [pool.submit(run_one, opts, ex, k, keep) for ex, k in jobs]
        for (ex, _), fut in zip(jobs, futures):
            k, mutation, out = fut.result()
            tag = f"{ex.name}#{k:04d}"
            statuses[out.status] = statuses.get(out.status, 0) + 1
            new = [(s, d) for s, d in out.findings
                   if not any(a.search(f"{s} | {d} | {mutation.text}") for a in allowed)]
            old = [(s, d) for s, d in out.findings if (s, d) not in new]
            for s, d in out.findings:
                entry = signatures.setdefault(s, [0, f"{tag} {mutation.text}", d, (s, d) in old])
                entry[0] += 1
            if new:
                failed += 1
                verdict = "FAIL"
            elif old:
                known += 1
                verdict = "known"
            else:
                verdict = "ok"
            if not opts.quiet or new:
                shown = "time" if out.status == TIMED_OUT else out.status
                print(f"{tag} {verdict:5} exit {shown:>4} {out.seconds:5.1f}s  {mutation.text}",
                      flush=True)
                for s, d in out.findings:
                    print(f"          {'(known) ' if (s, d) in old else ''}{s}" + (f"  [{d}]" if d else ""))
                if new and out.status not in (0,):
                    print(f"          last console line: {out.last_line}")

    print(f"\n{len(jobs)} runs in {time.monotonic() - t0:.0f} s; exit statuses "
          + ", ".join(f"{'time limit' if s == TIMED_OUT else s}: {n}" for s, n in sorted(statuses.items()))
          + f"; {failed} runs with findings, {known} with known findings only")
    if signatures:
        print("\nDistinct findings (runs, first run and its change):")
        for s, (n, first, detail, is_known) in sorted(signatures.items(), key=lambda x: -x[1][0]):
            print(f"  {n:4}  {'(known) ' if is_known else ''}{s}\n        first: {first}"
                  + (f"  [{detail}]" if detail else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
