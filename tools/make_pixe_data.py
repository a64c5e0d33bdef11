#!/usr/bin/env python3
"""Makes the atomic data files of vlk's X-ray yield engine from the xraylib library.

    python3 tools/make_pixe_data.py            write the files
    python3 tools/make_pixe_data.py --check    exit 1 when a shipped file differs from what would be written
    python3 tools/make_pixe_data.py --list     print the lines that fall outside the attenuation grid

Written files (data/README says which xraylib function makes each column):
    data/xener.dat      X-ray line energies, keV, Z = 1..92
    data/QV_PRA74.fck   fluorescence and Coster-Kronig yields and line fractions, Z = 1..92
    data/xabs.abs       total mass attenuation coefficients on the engine's energy grid, with edges
    data/sili_eff.dat   efficiency curve of a modelled Si(Li) detector (parameters below)
    tests/pixe/data/cs_total_reference.txt   CS_Total between grid points, for the engine's tests

xraylib (Debian package python3-xraylib) is needed to write the files. --check regenerates them when
xraylib can be imported; without it, it checks the files against the digests recorded below, so a
machine without xraylib still notices an edited file. The digests are rewritten by a normal run.
"""

import argparse
import hashlib
import math
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
DATA = ROOT / "data"
TESTDATA = ROOT / "tests" / "pixe" / "data"
DIGESTS = ROOT / "tools" / "pixe_data.md5"

NZ = 92
REQUIRED_XRAYLIB = "4.0.0"

# The engine's attenuation grid, keV. The last point is 35 keV so that the K-beta lines of Sb, Te
# and I (up to 33 keV) lie inside it; lines outside the grid get no attenuation and no yield.
GRID = [1, 1.25, 1.5, 1.75, 2, 2.5, 3, 3.5, 4, 4.5, 5, 5.5, 6, 6.5, 7, 8, 10, 12.5, 15, 17.5, 20,
        25, 35]

# The coefficients just below and above an edge are taken this far (relative) from the edge
# energy: xraylib's own tables put the jump a few 1e-6 above EdgeEnergy.
EDGE_STEP = 1e-4

# Modelled Si(Li) detector of the bundled example: Be window, gold contact, silicon dead layer,
# silicon crystal. Thicknesses in cm, densities in g/cm3.
DETECTOR = {
    "be_window_cm": 12.5e-4, "be_density": 1.848,
    "au_contact_cm": 20e-7, "au_density": 19.3,
    "si_dead_cm": 0.1e-4, "si_density": 2.33,
    "si_crystal_cm": 0.3,
}
CURVE_ENERGIES = [round(0.5 + 0.1 * i, 1) for i in range(0, 96)] + \
                 [round(10.0 + 0.5 * i, 1) for i in range(1, 81)]   # 0.5 .. 50 keV

SYMBOLS = ("H He Li Be B C N O F Ne Na Mg Al Si P S Cl Ar K Ca Sc Ti V Cr Mn Fe Co Ni Cu Zn Ga Ge As "
           "Se Br Kr Rb Sr Y Zr Nb Mo Tc Ru Rh Pd Ag Cd In Sn Sb Te I Xe Cs Ba La Ce Pr Nd Pm Sm Eu "
           "Gd Tb Dy Ho Er Tm Yb Lu Hf Ta W Re Os Ir Pt Au Hg Tl Pb Bi Po At Rn Fr Ra Ac Th Pa U").split()


def import_xraylib():
    try:
        import xraylib
    except ImportError:
        # The Debian package installs for the system interpreter; another python3 of the same
        # version can use it.
        sys.path.append("/usr/lib/python3/dist-packages")
        try:
            import xraylib
        except ImportError:
            return None
    return xraylib


def line_groups(x):
    """The engine's fifteen lines: (slot, name, shell, [xraylib lines summed])."""
    return [
        (1, "Ka12", x.K_SHELL, [x.KL2_LINE, x.KL3_LINE]),
        (2, "Kb13", x.K_SHELL, [x.KM2_LINE, x.KM3_LINE]),
        (3, "Kb2", x.K_SHELL, [x.KN2_LINE, x.KN3_LINE]),
        (9, "La12", x.L3_SHELL, [x.L3M4_LINE, x.L3M5_LINE]),
        (10, "Lb2", x.L3_SHELL, [x.L3N4_LINE, x.L3N5_LINE]),
        (11, "Ll", x.L3_SHELL, [x.L3M1_LINE]),
        (13, "Lb1", x.L2_SHELL, [x.L2M4_LINE]),
        (14, "Lg1", x.L2_SHELL, [x.L2N4_LINE]),
        (15, "Le", x.L2_SHELL, [x.L2M1_LINE]),
        (17, "Lb3", x.L1_SHELL, [x.L1M3_LINE]),
        (18, "Lb4", x.L1_SHELL, [x.L1M2_LINE]),
        (19, "Lg3", x.L1_SHELL, [x.L1N3_LINE]),
        (21, "Ma", x.M5_SHELL, [x.M5N6_LINE, x.M5N7_LINE]),
        (22, "Mb", x.M4_SHELL, [x.M4N6_LINE]),
        (23, "Mg", x.M3_SHELL, [x.M3N5_LINE]),
    ]


def safe(f, *args):
    """xraylib raises ValueError where it has no value (a line or shell absent for Z): 0."""
    try:
        return f(*args)
    except ValueError:
        return 0.0


def group(x, z, lines):
    """Summed radiative rate and rate-weighted energy of a group of lines."""
    rates = [(safe(x.RadRate, z, ln), safe(x.LineEnergy, z, ln)) for ln in lines]
    rates = [(r, e) for r, e in rates if r > 0 and e > 0]
    total = sum(r for r, _ in rates)
    if total <= 0:
        return 0.0, 0.0
    return total, sum(r * e for r, e in rates) / total


def fmt(v):
    return f"{v:.5e}"


def xener_text(x):
    out = ["X-ray line energies (keV) for the X-ray yield engine, made by tools/make_pixe_data.py",
           "from xraylib " + x.__version__ + " (LineEnergy, RadRate: energies weighted by rate).",
           "Columns: Z, symbol, Ka12 Kb13 Kb2 La12 Lb2 Ll Lb1 Lg1 Le Lb3 Lb4 Lg3 Ma Mb Mg",
           "MAXZ 92", "DATA"]
    for z in range(1, NZ + 1):
        energies = [group(x, z, lines)[1] for _, _, _, lines in line_groups(x)]
        out.append(f"{z:3d} {SYMBOLS[z - 1]:3s} " + " ".join(f"{e:8.4f}" for e in energies))
    return "\n".join(out) + "\n"


def fck_text(x):
    out = ["Fluorescence and Coster-Kronig yields and line fractions for the X-ray yield engine,",
           "made by tools/make_pixe_data.py from xraylib " + x.__version__ + ".",
           "Columns: Z, symbol; kfac w1 w2 w3 wM1 wM2 wM3 wM4 wM5 (FluorYield; kfac = 1);",
           "f12 f13 f23 (CosKronTransProb); K lines Ka12 Kb13 Kb2 = wK x line fraction (FluorYield x RadRate);",
           "L3 La12 Lb2 Ll, L2 Lb1 Lg1 Le, L1 Lb3 Lb4 Lg3, M Ma Mb Mg: line fractions of the subshell (RadRate)",
           "MAXZ 92", "DATA"]
    shells = [x.L1_SHELL, x.L2_SHELL, x.L3_SHELL, x.M1_SHELL, x.M2_SHELL, x.M3_SHELL, x.M4_SHELL,
              x.M5_SHELL]
    for z in range(1, NZ + 1):
        values = [1.0] + [safe(x.FluorYield, z, s) for s in shells]
        values += [safe(x.CosKronTransProb, z, t) for t in (x.FL12_TRANS, x.FL13_TRANS, x.FL23_TRANS)]
        wk = safe(x.FluorYield, z, x.K_SHELL)
        for _, _, shell, lines in line_groups(x):
            fraction = group(x, z, lines)[0]
            values.append(wk * fraction if shell == x.K_SHELL else fraction)
        out.append(f"{z:3d} {SYMBOLS[z - 1]:3s} " + " ".join(fmt(v) for v in values))
    return "\n".join(out) + "\n"


def edges(x):
    return [x.K_SHELL, x.L1_SHELL, x.L2_SHELL, x.L3_SHELL, x.M1_SHELL, x.M2_SHELL, x.M3_SHELL,
            x.M4_SHELL, x.M5_SHELL]


def xabs_text(x):
    out = ["Total mass attenuation coefficients (cm2/g) for the X-ray yield engine, made by",
           "tools/make_pixe_data.py from xraylib " + x.__version__ + " (CS_Total, EdgeEnergy).",
           "Columns: Z, symbol, 23 coefficients at " + " ".join(f"{g:g}" for g in GRID) + " keV,",
           "then for K L1 L2 L3 M1..M5: edge energy (keV), coefficient just below, just above the edge",
           "MAXZ 92", "DATA"]
    for z in range(1, NZ + 1):
        values = [x.CS_Total(z, float(g)) for g in GRID]
        row = [fmt(v) for v in values]
        for shell in edges(x):
            e = safe(x.EdgeEnergy, z, shell)
            # Edges below the grid never enter the interpolation (and some lie below xraylib's
            # energy range): written as absent.
            if e < GRID[0]:
                row += ["0", "0", "0"]
                continue
            row += [f"{e:.4f}", fmt(x.CS_Total(z, e * (1 - EDGE_STEP))), fmt(x.CS_Total(z, e * (1 + EDGE_STEP)))]
        out.append(f"{z:3d} {SYMBOLS[z - 1]:3s} " + " ".join(row))
    return "\n".join(out) + "\n"


def efficiency(x, e):
    d = DETECTOR
    window = math.exp(-x.CS_Total(4, e) * d["be_density"] * d["be_window_cm"])
    contact = math.exp(-x.CS_Total(79, e) * d["au_density"] * d["au_contact_cm"])
    dead = math.exp(-x.CS_Total(14, e) * d["si_density"] * d["si_dead_cm"])
    absorbed = 1 - math.exp(-x.CS_Photo(14, e) * d["si_density"] * d["si_crystal_cm"])
    return window * contact * dead * absorbed


def efficiency_text(x):
    d = DETECTOR
    out = ["Intrinsic efficiency of a modelled Si(Li) detector, made by tools/make_pixe_data.py from",
           "xraylib " + x.__version__ + ": exp(-mu rho t) of the Be window, the Au contact and the Si dead layer",
           "(CS_Total) times 1 - exp(-mu rho t) of photo-absorption in the Si crystal (CS_Photo).",
           f"Be window {d['be_window_cm'] * 1e4:g} um, Au contact {d['au_contact_cm'] * 1e7:g} nm, "
           f"Si dead layer {d['si_dead_cm'] * 1e4:g} um, Si crystal {d['si_crystal_cm'] * 10:g} mm.",
           "EFFIFILEVERSION 3", "DETECTORCURVE"]
    for e in CURVE_ENERGIES:
        out.append(f"{e:6.1f} {efficiency(x, e):.5e}")
    return "\n".join(out) + "\n"


def reference_text(x):
    """CS_Total midway between grid points (geometric mean) for a few elements, cm2/g."""
    out = ["# Z  E(keV)  CS_Total(cm2/g), xraylib " + x.__version__ + "; made by tools/make_pixe_data.py"]
    for z in (6, 14, 26, 29, 47, 79):
        for lo, hi in zip(GRID, GRID[1:]):
            e = round(math.sqrt(lo * hi), 4)
            out.append(f"{z} {e} {fmt(x.CS_Total(z, e))}")
    return "\n".join(out) + "\n"


def outside_grid(x):
    """Lines that the engine computes whose energy lies outside the attenuation grid."""
    left = []
    for z in range(11, NZ + 1):
        for slot, name, shell, lines in line_groups(x):
            computed = (slot <= 3 and z <= 53) or (9 <= slot <= 19 and z > 30)
            e = group(x, z, lines)[1]
            if computed and e > 0 and not (GRID[0] <= e < GRID[-1]):
                left.append((SYMBOLS[z - 1], name, e))
    return left


def build(x):
    return {
        DATA / "xener.dat": xener_text(x).encode("ascii"),
        DATA / "QV_PRA74.fck": fck_text(x).encode("ascii"),
        DATA / "xabs.abs": xabs_text(x).encode("ascii"),
        DATA / "sili_eff.dat": efficiency_text(x).encode("ascii"),
        TESTDATA / "cs_total_reference.txt": reference_text(x).encode("ascii"),
    }


def read_digests():
    digests = {}
    if DIGESTS.is_file():
        for line in DIGESTS.read_text().splitlines():
            md5, name = line.split(None, 1)
            digests[ROOT / name] = md5
    return digests


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args()
    x = import_xraylib()
    if x is not None and x.__version__ != REQUIRED_XRAYLIB:
        print(f"make_pixe_data: xraylib {x.__version__}, the files were made with {REQUIRED_XRAYLIB}")
        if args.check:
            x = None   # another version may round differently: check the recorded digests
    if x is None:
        if not args.check:
            sys.exit("make_pixe_data: xraylib is not installed (apt-get install python3-xraylib)")
        digests = read_digests()
        stale = [p for p, md5 in digests.items()
                 if not p.is_file() or hashlib.md5(p.read_bytes()).hexdigest() != md5]
        for p in stale:
            print(f"make_pixe_data: {p.relative_to(ROOT)} differs from its recorded digest")
        print("make_pixe_data: checked the recorded digests only (xraylib " + REQUIRED_XRAYLIB + " not present)")
        return 1 if stale or not digests else 0
    out = build(x)
    if args.list:
        for sym, name, e in outside_grid(x):
            print(f"{sym:3s} {name:5s} {e:8.4f} keV")
    digests = "".join(f"{hashlib.md5(b).hexdigest()}  {p.relative_to(ROOT)}\n" for p, b in out.items())
    if args.check:
        stale = [p for p, b in out.items() if not p.is_file() or p.read_bytes() != b]
        if not DIGESTS.is_file() or DIGESTS.read_text() != digests:
            stale.append(DIGESTS)
        for p in stale:
            print(f"make_pixe_data: {p.relative_to(ROOT)} differs from what tools/make_pixe_data.py writes")
        return 1 if stale else 0
    for path, content in list(out.items()) + [(DIGESTS, digests.encode("ascii"))]:
        path.parent.mkdir(parents=True, exist_ok=True)
        if not path.is_file() or path.read_bytes() != content:
            path.write_bytes(content)
    return 0


if __name__ == "__main__":
    sys.exit(main())
