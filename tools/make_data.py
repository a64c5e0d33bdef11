#!/usr/bin/env python3
"""Makes vlk's installation folder data/ from the public tables in data/sources/.

    python3 tools/make_data.py            write the files
    python3 tools/make_data.py --check    exit 1 when a committed file differs from what would be written
    python3 tools/make_data.py --summary  also print the isotope truncations and the compound densities

Written files (data/README says where every number comes from):
    data/ridoda.dat      natural isotopes: abundance line and mass line per element Z = 1..92
    data/pscoef.dat      TRIM-88 element and proton-coefficient table (SCOEF.88, calcium atomic density corrected)
    data/scoef.95a, data/scoef.95b   SRIM-95 coefficient tables, unchanged
    data/isotopes.dat    element names, line 1 + Z for element Z
    data/compound.dat    compound names with their elements, amounts and atomic densities
    data/msdbs1.d        MSTAR helium stopping database, unchanged
    data/SRIM_legal_notice.txt, data/LICENSE-mstar.txt   the notices that go with those files
    src/elements/chu_coefficients.h, .cpp   the Chu straggling-correction table in the program

Standard library only; the output depends on nothing but the source tables, so a second run writes
the same bytes.
"""

import argparse
import hashlib
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCES = ROOT / "data" / "sources"
DATA = ROOT / "data"
ELEMENTS = ROOT / "src" / "elements"

# Every source table is fixed: a changed copy must be looked at, not silently turned into new data.
SOURCE_MD5 = {
    "elements/natural_isotopes.txt": "c46ae76c711744b1167bcb48face63f3",
    "elements/element_densities.txt": "3f20dcf44a0c8bfd75d46e2eb4f0925f",
    "zbl/SCOEF.88": "b9c79d6e80e71803c8eb6bbb748d348c",
    "zbl/SCOEF.95A": "9b243a9cb63c4050005898a7a1018ec7",
    "zbl/SCOEF.95B": "d18ca1f8823d32e7c93aeec16384770e",
    "zbl/SRIM_legal_notice.txt": "80f0e8ab1566a882da73755fced1d9a2",
    "straggling/chu_yang1991_coef.txt": "4ddf5b605b747c5d43dfe32aee7c2357",
    "mstar/msdbs1.d": "25fbe1585c2bebf13c3c6dbc4966b314",
    "mstar/LICENSE-mstar.txt": "ce00e6cfabe336f972d9972f9ab89ffc",
    "compounds/compound_densities.txt": None,  # written for this project; checked by its parser only
}

NZ = 92
MAX_ISOTOPES = 6
AVOGADRO = 6.02214076e23

# Tritium is not a natural isotope and not in the isotope table; hydrogen lists it with abundance 0
# so that the name 3H finds its mass. AME2020 atomic mass of 3H: 3.01604928 u, to 1e-6 u as the table.
TRITIUM = (3, 3.016049, 0.0)

# SCOEF.88 line of calcium: its atomic density 2.014e22/cm3 contradicts its own mass density
# (1.54 g/cm3 x NA / 40.08 = 2.314e22/cm3, the value of SCOEF.95A); every other line agrees to 0.5 %.
CA_LINE = 20
CA_FIELD = 5  # 0-based: Z, A, mass, weight, density, atomic density
CA_OLD, CA_NEW = "02.014", "02.314"

# Chu table: (Z, column 1..4) -> (value in the source, value used). The two transcriptions of the
# published table differ only here (1.457 / 1.456); 1.457 is taken.
CHU_CORRECTIONS = {(80, 3): ("1.4560", "1.4570")}


# ---------------------------------------------------------------------------------------------
# Reading the sources

def source_bytes(rel):
    return (SOURCES / rel).read_bytes()


def check_sources():
    for rel, md5 in SOURCE_MD5.items():
        path = SOURCES / rel
        if not path.is_file():
            sys.exit(f"make_data: missing source table {path}")
        if md5 is not None and hashlib.md5(path.read_bytes()).hexdigest() != md5:
            sys.exit(f"make_data: {path} is not the recorded copy (MD5 differs)")


def table_rows(rel):
    """Whitespace-separated rows of a clean table, comment lines (#) left out."""
    rows = []
    for line in source_bytes(rel).decode("ascii").splitlines():
        if line.strip() and not line.startswith("#"):
            rows.append(line.split())
    return rows


def read_isotopes():
    """Z -> list of (A, mass, abundance) in mass-number order; an empty list for no natural isotope.

    The abundance is the IUPAC-1997 representative one where the table gives it, else CIAAW's."""
    isotopes = {z: [] for z in range(1, NZ + 1)}
    symbols = {}
    for row in table_rows("elements/natural_isotopes.txt"):
        z, sym, a = int(row[0]), row[1], int(row[2])
        mass, abund, abund_1997 = float(row[3]), float(row[4]), float(row[7])
        symbols[z] = sym
        if a == 0:  # placeholder row of an element without natural isotopes
            if mass != 0 or abund != 0:
                sys.exit(f"make_data: placeholder row of Z={z} is not all zero")
            continue
        isotopes[z].append((a, mass, abund_1997 if abund_1997 > 0 else abund))
    if sorted(symbols) != list(range(1, NZ + 1)):
        sys.exit("make_data: the isotope table does not cover Z = 1..92")
    return isotopes, symbols


def mean_mass(isotopes):
    total = sum(ab for _, _, ab in isotopes)
    return sum(m * ab for _, m, ab in isotopes) / total


def read_element_names():
    names = {}
    for row in table_rows("elements/element_densities.txt"):
        names[int(row[0])] = row[2]
    if sorted(names) != list(range(1, NZ + 1)):
        sys.exit("make_data: the element table does not cover Z = 1..92")
    return names


# ---------------------------------------------------------------------------------------------
# ridoda.dat

def keep_six(z, isotopes):
    """The six most abundant isotopes in mass-number order, renormalised; others unchanged."""
    if len(isotopes) <= MAX_ISOTOPES:
        return isotopes, []
    ranked = sorted(isotopes, key=lambda iso: -iso[2])
    if ranked[MAX_ISOTOPES - 1][2] == ranked[MAX_ISOTOPES][2]:
        sys.exit(f"make_data: Z={z}: tie at the sixth isotope, no unique choice")
    kept = sorted(ranked[:MAX_ISOTOPES])
    dropped = sorted(ranked[MAX_ISOTOPES:])
    total = sum(ab for _, _, ab in kept)
    return [(a, m, ab / total) for a, m, ab in kept], dropped


def ridoda_lines(isotopes):
    """Two fixed-width lines per element: Z in columns 1-5, then six fields of 12 characters
    (abundances with 8 decimals, masses in amu with 6), zeros after the last isotope."""
    lines, truncated = [], {}
    for z in range(1, NZ + 1):
        isos, dropped = keep_six(z, isotopes[z])
        if dropped:
            truncated[z] = (isos, dropped)
        if z == 1:
            isos = isos + [TRITIUM]
        pad = [(0, 0.0, 0.0)] * (MAX_ISOTOPES - len(isos))
        lines.append(f"{z:5d}" + "".join(f"{ab:12.8f}" for _, _, ab in isos + pad))
        lines.append(f"{z:5d}" + "".join(f"{m:12.6f}" for _, m, _ in isos + pad))
    return "\n".join(lines) + "\n", truncated


# ---------------------------------------------------------------------------------------------
# pscoef.dat, scoef.95a/b, isotopes.dat

def pscoef_text():
    """SCOEF.88 line for line, with LF line ends, without the DOS end-of-file byte, and with the
    calcium atomic density corrected."""
    raw = source_bytes("zbl/SCOEF.88")
    if not raw.endswith(b"\r\n\x1a"):
        sys.exit("make_data: SCOEF.88 does not end as recorded (CR LF, end-of-file byte)")
    lines = raw[:-1].decode("ascii").split("\r\n")[:-1]
    if len(lines) != 2 * NZ:
        sys.exit(f"make_data: SCOEF.88 has {len(lines)} lines, not {2 * NZ}")
    for z in range(1, NZ + 1):
        element, coef = lines[z - 1].split(), lines[NZ + z - 1].split()
        if int(element[0]) != z or int(coef[0]) != z or len(element) != 9 or len(coef) != 9:
            sys.exit(f"make_data: SCOEF.88 lines of Z={z} are not as expected")
    ca = lines[CA_LINE - 1]
    fields = ca.split()
    if fields[CA_FIELD] != CA_OLD or ca.count(CA_OLD) != 1:
        sys.exit("make_data: SCOEF.88 calcium line is not the recorded one")
    lines[CA_LINE - 1] = ca.replace(CA_OLD, CA_NEW)
    return "\n".join(lines) + "\n"


def isotopes_dat_text(names):
    header = "Element names by atomic number: line 1 + Z names element Z (Z = 1..92)"
    for z, name in names.items():
        if len(name) > 13 or "\t" in name:
            sys.exit(f"make_data: element name of Z={z} does not fit 13 characters")
    return "\n".join([header] + [names[z] for z in range(1, NZ + 1)]) + "\n"


# ---------------------------------------------------------------------------------------------
# compound.dat

def read_compounds(symbols):
    compounds = []
    for row in table_rows("compounds/compound_densities.txt"):
        if len(row) != 4:
            sys.exit(f"make_data: compound row {row} has not 4 columns")
        name, comps, rho, phase = row
        parts = []
        for item in comps.split(","):
            sym, amount = item.split(":")
            if sym not in symbols.values() or not amount.isdigit() or int(amount) < 1:
                sys.exit(f"make_data: compound {name}: bad component {item}")
            parts.append((sym, int(amount)))
        if name != "".join(s + (str(n) if n > 1 else "") for s, n in parts):
            sys.exit(f"make_data: compound {name} does not match its components {comps}")
        compounds.append((name, parts, rho, phase.replace("_", " ")))
    lowered = [c[0].lower() for c in compounds]
    for i, a in enumerate(lowered):
        for b in lowered[i + 1:]:
            if b.startswith(a) or a == b:
                sys.exit(f"make_data: compound name {a} is the beginning of the later name {b}")
    return compounds


def atomic_density(parts, rho, mean_masses):
    """Atoms per cm3 in units of 1e22 from the mass density and the formula mass."""
    atoms = sum(n for _, n in parts)
    formula_mass = sum(n * mean_masses[sym] for sym, n in parts)
    return float(rho) * AVOGADRO * atoms / formula_mass / 1e22


def compound_text(compounds, mean_masses):
    """Per compound: "name", the number of components, one line "symbol" amount per component,
    the atomic density (1e22 at/cm3) with 2 decimals."""
    lines = []
    for name, parts, rho, _ in compounds:
        lines.append(f'"{name}"')
        lines.append(f"{len(parts)}")
        lines.extend(f'"{sym}" {n}' for sym, n in parts)
        lines.append(f"{atomic_density(parts, rho, mean_masses):.2f}")
    return "\n".join(lines) + "\n"


# ---------------------------------------------------------------------------------------------
# Chu table in C++

def read_chu():
    rows = table_rows("straggling/chu_yang1991_coef.txt")
    if [int(r[0]) for r in rows] != list(range(1, NZ + 1)):
        sys.exit("make_data: the Chu table does not list Z = 1..92 in order")
    table = []
    for r in rows:
        z, values = int(r[0]), r[2:6]
        for (cz, col), (old, new) in CHU_CORRECTIONS.items():
            if cz == z:
                if values[col - 1] != old:
                    sys.exit(f"make_data: Chu table Z={z} A{col} is not the recorded {old}")
                values[col - 1] = new
        for v in values:
            float(v)  # every entry must be a number
        table.append((z, r[1], values))
    return table


CHU_HEADER = """\
// Chu straggling-correction coefficients by target atomic number.
// Generated by tools/make_data.py from data/sources/straggling/chu_yang1991_coef.txt, the fit
// table of Q. Yang, D.J. O'Connor, Z. Wang, Nucl. Instr. Meth. B 61 (1991) 149 to the calculation
// of W.K. Chu, Phys. Rev. A 13 (1976) 2057. Do not edit: change the script or the table and run it.
#pragma once

#include <array>

#include "toolbox/farray.h"

namespace vlk {

// Chu's energy straggling is Bohr's times H = 1 / (1 + A1 x^A2 + A3 x^A4), x the ion energy per
// mass in MeV/amu and A1..A4 the coefficients of the target element.
inline constexpr int kChuZMax = 92;
using ChuRow = std::array<float, 4>;

// A1..A4 (elements 0..3) of target atomic number z = 1..92. Hydrogen has no fit: its row is zero,
// which gives H = 1 (Bohr straggling). Any other z ends the run.
const ChuRow& chu_coefficients(int z);

// Copies the table into chucoef(k, z), k = 1..4, z = 1..92 (allocated with those bounds).
void copy_chu_coefficients(FArray<float, 2>& chucoef);

}  // namespace vlk
"""

CHU_NOTES = {
    1: "no fit for a hydrogen target",
    51: "A1 as published (out of line with Sn and Te)",
    52: "as published",
    80: "A3 1.457 (the other transcription has 1.456)",
}


def c_float(text):
    """The published number as a float literal, digits as printed."""
    return text + "f"


def chu_source(table):
    rows = []
    for z, sym, values in table:
        row = "    {" + ", ".join(c_float(v) for v in values) + "},"
        note = f"  // {z} {sym}" + (f": {CHU_NOTES[z]}" if z in CHU_NOTES else "")
        rows.append(row + note)
    body = "\n".join(rows)
    return f"""\
// Chu straggling-correction coefficients; generated by tools/make_data.py from
// data/sources/straggling/chu_yang1991_coef.txt (see chu_coefficients.h). Do not edit.
#include "elements/chu_coefficients.h"

#include <cstddef>
#include <string>

#include "platform/run_stop.h"

namespace vlk {{
namespace {{

// Row z - 1: A1, A2, A3, A4 of target atomic number z.
constexpr std::array<ChuRow, kChuZMax> kChuTable{{{{
{body}
}}}};

}}  // namespace

const ChuRow& chu_coefficients(int z) {{
    if (z < 1 || z > kChuZMax) {{
        fatal("No Chu straggling coefficients for atomic number " + std::to_string(z));
    }}
    return kChuTable[static_cast<std::size_t>(z - 1)];
}}

void copy_chu_coefficients(FArray<float, 2>& chucoef) {{
    for (int z = 1; z <= kChuZMax; ++z) {{
        const ChuRow& row = kChuTable[static_cast<std::size_t>(z - 1)];
        for (int k = 1; k <= 4; ++k) chucoef(k, z) = row[static_cast<std::size_t>(k - 1)];
    }}
}}

}}  // namespace vlk
"""


# ---------------------------------------------------------------------------------------------

def build():
    """All outputs as {path: bytes}, plus facts for the summary."""
    isotopes, symbols = read_isotopes()
    mean_masses = {symbols[z]: mean_mass(isotopes[z]) for z in isotopes if isotopes[z]}
    ridoda, truncated = ridoda_lines(isotopes)
    compounds = read_compounds(symbols)
    chu = read_chu()
    out = {
        DATA / "ridoda.dat": ridoda.encode("ascii"),
        DATA / "pscoef.dat": pscoef_text().encode("ascii"),
        DATA / "scoef.95a": source_bytes("zbl/SCOEF.95A"),
        DATA / "scoef.95b": source_bytes("zbl/SCOEF.95B"),
        DATA / "isotopes.dat": isotopes_dat_text(read_element_names()).encode("ascii"),
        DATA / "compound.dat": compound_text(compounds, mean_masses).encode("ascii"),
        DATA / "msdbs1.d": source_bytes("mstar/msdbs1.d"),
        DATA / "SRIM_legal_notice.txt": source_bytes("zbl/SRIM_legal_notice.txt"),
        DATA / "LICENSE-mstar.txt": source_bytes("mstar/LICENSE-mstar.txt"),
        ELEMENTS / "chu_coefficients.h": CHU_HEADER.encode("ascii"),
        ELEMENTS / "chu_coefficients.cpp": chu_source(chu).encode("ascii"),
    }
    facts = (isotopes, symbols, truncated, compounds, mean_masses)
    return out, facts


def print_summary(facts):
    isotopes, symbols, truncated, compounds, mean_masses = facts
    print("Elements without natural isotopes:",
          " ".join(symbols[z] for z in range(1, NZ + 1) if not isotopes[z]))
    print("Elements cut to six isotopes (dropped isotopes, dropped abundance, mean mass before -> after):")
    for z, (kept, dropped) in truncated.items():
        lost = sum(ab for _, _, ab in dropped)
        print(f"  {symbols[z]:2s} drop {','.join(str(a) for a, _, _ in dropped):16s} {lost:.4f}  "
              f"{mean_mass(isotopes[z]):.4f} -> {mean_mass(kept):.4f}")
    print("Compounds (mass density g/cm3 -> atomic density 1e22/cm3):")
    for name, parts, rho, phase in compounds:
        print(f"  {name:6s} {rho:>7s} -> {atomic_density(parts, rho, mean_masses):6.2f}  {phase}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true",
                        help="write nothing; exit 1 if a committed file differs from what would be written")
    parser.add_argument("--summary", action="store_true", help="print truncations and compound densities")
    args = parser.parse_args()
    check_sources()
    out, facts = build()
    if args.summary:
        print_summary(facts)
    if args.check:
        stale = [p for p, b in out.items() if not p.is_file() or p.read_bytes() != b]
        for p in stale:
            print(f"make_data: {p.relative_to(ROOT)} differs from what tools/make_data.py writes")
        return 1 if stale else 0
    for path, content in out.items():
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.is_file() or path.read_bytes() != content:
            path.write_bytes(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
