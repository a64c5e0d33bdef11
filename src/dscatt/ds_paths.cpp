#include "dscatt/ds_paths.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "physics/stopping_grid.h"
#include "toolbox/constants.h"
#include "physics/stopping_tables.h"

namespace vlk {

namespace {

// Stopping (eV/(1e15 at/cm2)) of the composition `conc` row r at energy e on leg `leg`.
template <class Conc>
float mixture_stopping(const Vlkcom& v, int g, const Conc& conc, int r, float e, int leg) {
    const StoppingGrid grid = stopping_grid(v, g, leg);
    const int p = grid.index(e, v.sizing.innstop);
    float s = 0;
    for (int el = 1; el <= v.sizing.nels; ++el) s += conc(r, el) * stopping_power(v, el, p, g, leg);
    return std::max(s, 0.0f);
}

// Whether the paths from slab k follow first-event element i: it may act in the first event
// and is present in the slab (an absent one makes no first event there).
bool follows(const DsWork& w, int k, int i) { return w.allow1(i) && w.conc(k, i) > 0.0f; }

// The first leg's walk along a path: the energy after a sub-slab of length len in layer
// `layer` of a particle that starts it with e. last_stop, the stopping of the sub-slab
// before (negative at the path's first), becomes this sub-slab's. LAYERM_SAMPLE walks it as
// it lays the path, keeps the energies in e1 and ends the path by them; ELOSS_SAMPLE finds
// the elements' last points in them. Made once a path, so that the settings are read once.
struct FirstLeg {
    const Vlkcom& v;
    const DsWork& w;
    StoppingGrid grid = stopping_grid(v, w.g, w.ipart);
    int innstop = v.sizing.innstop;
    bool tables = w.layer_stops;
    // A coarse calculation loses each sub-slab's energy at the stopping of its middle, found
    // with the previous sub-slab's stopping (at its start, the walk's energy falls behind:
    // 2 % fewer counts at 100-200 keV on silicon).
    bool middle = w.coarse && w.layer_stops;

    [[gnu::always_inline]] float step(float len, int layer, float e, float& last_stop) const {
        float stop = 0;
        if (middle && last_stop >= 0.0f) {
            const float mid = e - 0.5f * len * 0.001f * last_stop;
            stop = w.stop_in(grid.index(std::max(mid, 0.0f), innstop), layer);
        } else if (tables) {
            stop = w.stop_in(grid.index(e, innstop), layer);
        } else {
            // A sub-slab's composition is its layer's.
            auto conc = [&](int L, int el) { return v.depth_slab.amnt(el, L); };
            stop = mixture_stopping(v, w.g, conc, layer, e, w.ipart);
        }
        last_stop = stop;
        return e - len * 0.001f * stop;
    }
};

}  // namespace

void build_layer_stopping(const Vlkcom& v, DsWork& w) {
    const int g = w.g;
    const int innstop = v.sizing.innstop;
    const int nlay = std::max(v.sample.nlay, 1);
    for (FArray<float, 2>* t : {&w.stop_in, &w.stop_out}) {
        if (!t->allocated() || t->ubound(1) < innstop || t->ubound(2) < nlay)
            t->allocate("ds_layer_stopping", Bounds{0, innstop}, nlay);
    }
    for (int leg : {w.ipart, 2}) {
        FArray<float, 2>& t = leg == 2 ? w.stop_out : w.stop_in;
        for (int L = 1; L <= v.sample.nlay; ++L) {
            for (int n = 0; n <= innstop; ++n) {
                float s = 0;
                for (int el = 1; el <= v.sizing.nels; ++el) s += v.depth_slab.amnt(el, L) * stopping_power(v, el, n, g, leg);
                t(n, L) = std::max(s, 0.0f);
            }
        }
    }
    w.layer_stops = true;
}

float ds_bin_width(const Vlkcom& v, int g) {
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    // A beam without energy gives no path; the width stays positive.
    return e0 > 0.0f ? e0 / static_cast<float>(kDsBinsPerBeam) : 1.0f;
}

float ds_slab_coarseness(const Vlkcom& v, int g) {
    return ds_path_coarseness(v, g) * (ds_settings(v, g).coarse ? kDsCoarseDepth : 1.0f);
}

float ds_cut_energy(const Vlkcom& v, int g) {
    return std::max(v.geo_params.exp_par(exp_slot::kOffset, g), 0.0f) + 10.0f * ds_bin_width(v, g);
}

void build_exit_table(const Vlkcom& v, DsWork& w, float emax) {
    const int g = w.g;
    const StoppingGrid grid = stopping_grid(v, g, 2);
    const float ecut = ds_cut_energy(v, w.g);
    const float factg2 = v.derived_tables.factg2(g);
    const int innstop = v.sizing.innstop;
    int nodes = grid.index(emax, innstop) + 1;
    nodes = std::min(nodes, innstop);
    const int slabs = std::max(w.grid_end - 1, 1);
    if (!w.exit.allocated() || w.exit_nodes < nodes) w.exit.allocate("ds_exit", Bounds{0, nodes}, w.max_slabs + 1);
    w.exit_nodes = nodes;
    w.exit_origin = grid.origin;
    w.exit_step = grid.step;
    for (int n = 0; n <= nodes; ++n) w.exit(n, 1) = grid.energy(n);
    auto conc = [&](int c, int el) { return w.conc(c, el); };
    w.exit_cut = ecut;
    w.exit_floor(1) = ecut;
    for (int c = 2; c <= slabs; ++c) {
        // The energy that leaves slab c's top at the floor of the slabs above: its loss across
        // the slab taken at the mean of its two ends' stopping (two passes).
        const float above = w.exit_floor(c - 1);
        const float d = w.dx(c) * factg2;
        float e = above + d * mixture_stopping(v, w.g, conc, c, above, 2);
        e = above + 0.5f * d * (mixture_stopping(v, w.g, conc, c, above, 2) + mixture_stopping(v, w.g, conc, c, e, 2));
        w.exit_floor(c) = e;
        for (int n = 0; n <= nodes; ++n) {
            const float e = grid.energy(n);
            if (e <= ecut) {
                w.exit(n, c) = 0.0f;
                continue;
            }
            const float after = e - w.dx(c) * factg2 * mixture_stopping(v, w.g, conc, c, e, 2);
            w.exit(n, c) = exit_energy(w, c - 1, after);
        }
    }
}

float exit_energy(const DsWork& w, int c, float e) {
    if (c < 2) return e;
    const float x = (e - w.exit_origin) / w.exit_step;
    if (!(x > 0.0f)) return 0.0f;
    const int top = w.exit_nodes;
    if (x >= static_cast<float>(top)) return w.exit(top, c);
    const float floor = w.exit_floor(c);
    if (!(e > floor)) return 0.0f;
    const int n = static_cast<int>(x);
    const float t = x - static_cast<float>(n);
    const float a = w.exit(n, c), b = w.exit(n + 1, c);
    if (a == 0.0f || b == 0.0f) {
        // The interval holds the floor: from the cut energy there up to the node above.
        if (b == 0.0f) return 0.0f;
        const float e_node = w.exit_origin + static_cast<float>(n + 1) * w.exit_step;
        const float from = std::max(floor, w.exit_origin + static_cast<float>(n) * w.exit_step);
        if (!(e_node > from)) return b;
        return w.exit_cut + (e - from) / (e_node - from) * (b - w.exit_cut);
    }
    return a + t * (b - a);
}

float ds_sub_step(const Vlkcom& v, int g, int leg, float walk, int max_subslabs) {
    const float step = ds_path_coarseness(v, g) * state_slab_steps(v, v, v.derived_tables, v, g).energy[leg - 1];
    // The reach and its ten sub-slabs within the path's sub-slabs, with a few to spare.
    const float held = static_cast<float>(max_subslabs - kDsSubSlabsSpare);
    if (!(walk < std::numeric_limits<float>::infinity()) || !(held > 10.0f)) return step;
    return std::max(step, walk / (held - 10.0f));
}

float ds_path_reach(const Vlkcom& v, int g, int leg) {
    const StoppingGrid grid = stopping_grid(v, g, leg);
    const int innstop = v.sizing.innstop;
    const float e0 = v.geo_params.exp_par(exp_slot::kBeamEnergy, g);
    const int lo = grid.index(ds_cut_energy(v, g), innstop);
    const int hi = grid.index(e0, innstop);
    double reach = 0;
    for (int n = lo; n <= hi; ++n) {
        float least = std::numeric_limits<float>::infinity();
        for (int L = 1; L <= v.sample.nlay; ++L) {
            float s = 0;
            for (int el = 1; el <= v.sizing.nels; ++el) s += v.depth_slab.amnt(el, L) * stopping_power(v, el, n, g, leg);
            least = std::min(least, s);
        }
        if (!(least > 0.0f)) return std::numeric_limits<float>::infinity();
        reach += static_cast<double>(grid.step) / (0.001 * static_cast<double>(least));
    }
    return static_cast<float>(std::min(reach, 1e30));
}

void LAYERM_SAMPLE(const Vlkcom& v, const DsWork& w, DsPath& path, int k, bool forward, int j) {
    const int g = w.g;
    const int nels = v.sizing.nels;
    const int last_slab = w.grid_end - 1;  // the deepest slab with a thickness and a composition
    path.sub_slab(1) = k;
    path.sub_part(1) = 0.0f;
    path.sub_len(1) = 0.0f;
    path.sub_layer(1) = 0;
    // The pass's sub-slab length; the run's step where no pass has set it.
    const float step = w.sub_step > 0.0f ? w.sub_step
                                         : ds_path_coarseness(v, g) *
                                               state_slab_steps(v, v, v.derived_tables, v, g).energy[w.ipart - 1];
    const float f = w.pathfac(j);
    const int l0 = w.slab_layer(k);
    int s = 2;
    bool ended = false;
    // Forward: depth D of the sub-slab's end below the top of slab k, the slab c and its
    // bottom B, the depth q of the sub-slab's start inside slab c.
    float depth = 0, bottom = w.dx(k), q = 0;
    // Backward: height H of the sub-slab's start above the top of slab k, the thickness T
    // of the slabs entered and the height R at which slab c was entered.
    float height = 0, entered = 0, r = 0;
    int c = k;
    float along = 0;  // path length cut so far
    // A forward path ends after the first sub-slab in a slab from which no second event can
    // leave with energy above the floor, even at the largest energy the path can carry:
    // the energy walk ends there (ELOSS_SAMPLE).
    float emax = 0;
    if (forward && w.exit_nodes > 0) {
        float k1 = 0, k2 = 0;
        for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) k1 = std::max(k1, w.recoi1(i, j));
        for (int i = w.el_lo[2]; i <= w.el_hi[2]; ++i) k2 = std::max(k2, w.recoi2(i, j));
        emax = w.first_energy(k) * k1 * k2;
    }
    const float ecut = ds_cut_energy(v, g);
    int c_checked = 0;
    bool beyond = false;
    // The path also ends once every element it is followed for (ELOSS_SAMPLE) has fallen to
    // the floor, their energies walked step for step as ELOSS_SAMPLE walks them, a layer's
    // sub-slabs ahead of laying them. ELOSS_SAMPLE keeps the points up to the furthest fall
    // (at least point 2) and ELOSS_OUT reads the sub-slab after it: that one is the last
    // laid (last_laid) before the end marker. walk_e(1..live) and walk_stop(1..live) are the
    // walks of the elements still above the floor.
    const FirstLeg walk{v, w};
    int live = 0;
    for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) {
        if (!follows(w, k, i)) continue;
        const float e = w.first_energy(k) * w.recoi1(i, j);
        if (e <= ecut) continue;
        ++live;
        path.walk_el(live) = i;
        path.walk_e(live) = e;
        path.walk_stop(live) = -1.0f;
    }
    int fall = 2;  // the furthest point at which an element fell (at least 2)
    int last_laid = live > 0 ? std::numeric_limits<int>::max() : fall + 1;
    auto add_layer = [&](int L, float p) __attribute__((always_inline)) {
        if (ended) return;
        if (!(step > 0.0f) || !(f > 0.0f)) return;
        if (p / step > static_cast<float>(w.max_subslabs)) p = static_cast<float>(w.max_subslabs) * step;
        const int n = std::max(2, static_cast<int>(p / step));
        const float len = p / static_cast<float>(n);
        const float d = len / f;
        if (live > 0) {
            // This layer's sub-slabs are s .. s + n - 1, those below the sub-slab limit laid.
            // Downwards, so that the last walk, moved into a fallen one's place, has already
            // been taken.
            const int end = std::min(s + n, w.max_subslabs);
            for (int m = live; m >= 1; --m) {
                const int el = path.walk_el(m);
                float e = path.walk_e(m), last_stop = path.walk_stop(m);
                int t = s;
                for (; t < end; ++t) {
                    e = walk.step(len, L, e, last_stop);
                    path.e1(t, el) = e;
                    if (e <= ecut) break;
                }
                if (t < end) {
                    fall = std::max(fall, t);
                    path.walk_el(m) = path.walk_el(live);
                    path.walk_e(m) = path.walk_e(live);
                    path.walk_stop(m) = path.walk_stop(live);
                    --live;
                } else {
                    path.walk_e(m) = e;
                    path.walk_stop(m) = last_stop;
                }
            }
            if (live == 0) last_laid = fall + 1;
        }
        for (int i = 0; i < n; ++i) {
            path.sub_len(s) = len;
            for (int el = 1; el <= nels; ++el) path.sub_conc(s, el) = v.depth_slab.amnt(el, L);
            path.sub_layer(s) = L;
            if (forward) {
                depth += d;
                while (bottom < depth && c < last_slab) {
                    ++c;
                    q = depth - bottom;
                    bottom += w.dx(c);
                }
                path.sub_part(s) = q;
                path.sub_slab(s) = c;
                q += d;
                if (c != c_checked && emax > 0.0f) {
                    c_checked = c;
                    beyond = c >= 2 && exit_energy(w, c - 1, emax) <= ecut;
                }
            } else {
                if (!(height < entered)) {
                    while (c >= 3) {
                        --c;
                        r = height - entered;
                        entered += w.dx(c);
                        if (entered > height) break;
                    }
                }
                path.sub_part(s) = std::max(0.0f, w.dx(c) - r);
                path.sub_slab(s) = c;
                height += d;
                r += d;
            }
            ++s;
            along += len;
            if (s >= w.max_subslabs || along > w.path_reach || beyond || s > last_laid) {
                path.sub_len(s) = 0.0f;
                path.sub_slab(s) = path.sub_slab(s - 1);
                path.sub_part(s) = forward ? w.dx(path.sub_slab(s - 1)) : 0.0f;
                ended = true;
                return;
            }
        }
    };
    if (forward) {
        const int l_last = w.slab_layer(std::max(w.nslab - 1, 2));
        for (int L = l0; L <= l_last; ++L) add_layer(L, (L == l0 ? w.rem(k) : layer_thickness(v, L)) * f);
    } else {
        for (int L = l0; L >= 1; --L) {
            const float p = L == l0 ? (layer_thickness(v, L) - w.rem(k)) * f : layer_thickness(v, L) * f;
            if (L == l0 && !(p > 0.0f)) continue;
            add_layer(L, p);
        }
    }
    if (!ended) {
        path.sub_slab(s) = path.sub_slab(s - 1);
        path.sub_len(s) = 0.0f;
        path.sub_part(s) = forward ? w.dx(path.sub_slab(s - 1)) : 0.0f;
    }
    path.nsub = s;
    path.cum_len(1) = 0.0f;
    float cum = 0;
    for (int i = 2; i <= path.nsub; ++i) {
        cum += path.sub_len(i);
        path.cum_len(i) = cum;
    }
}

void ELOSS_SAMPLE(const Vlkcom& v, const DsWork& w, DsPath& path, int k, int j) {
    // The once-scattered particle is followed for the elements that can act in the first
    // event, whatever the pass: only their kinematic factors recoi1 belong to this pass. (In
    // the recoil pass of an ERDA spectrum the second event's range holds every element; their
    // recoi1 are the previous pass's scattering factors or nothing, and the furthest point of
    // such a meaningless path would set how far the recoil's path is followed.)
    const float ecut = ds_cut_energy(v, w.g);
    const int n = path.nsub;
    int furthest = 2;
    for (int i = w.el_lo[1]; i <= w.el_hi[1]; ++i) {
        // An absent element makes no first event: its energies are never read.
        if (!follows(w, k, i)) {
            path.last_point(i) = 2;
            continue;
        }
        int last = n;
        path.e1(1, i) = w.first_energy(k) * w.recoi1(i, j);
        // The energies after sub-slabs 2.. were walked while the path was laid, up to the
        // element's fall or the path's end.
        int s = 2;
        for (; s <= n - 1; ++s) {
            if (path.e1(s - 1, i) <= ecut) {
                last = s - 1;
                break;
            }
        }
        path.last_point(i) = last;
        // ELOSS_OUT and the projection read e1 up to the furthest point of all elements, at
        // most n: past this element's walk it reads as 0.
        for (; s <= n; ++s) path.e1(s, i) = 0.0f;
        furthest = std::max(furthest, path.last_point(i));
    }
    path.nsub = furthest;
}

void ELOSS_OUT(const Vlkcom& v, const DsWork& w, DsPath& path, int i1, int j, const FArray<bool, 2>* pairs) {
    const int g = w.g;
    const float ecut = ds_cut_energy(v, w.g);
    const float factg2 = v.derived_tables.factg2(g);
    auto conc = [&](int c, int el) { return w.conc(c, el); };
    const StoppingGrid grid_out = stopping_grid(v, w.g, 2);
    const int innstop = v.sizing.innstop;
    int furthest = 2;
    auto wanted = [&](int i2) { return pairs == nullptr || (*pairs)(i1, i2); };
    // Along a path back towards the surface the way out shortens: from a first event deep
    // under a grazing exit the particles of the first points stop on their way out, those of
    // later points get out. Such a path starts at its first point that gets out.
    const bool backward = w.theta_in(j) > kPi / 2.0f;
    for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2) {
        path.last_point(i2) = path.nsub;
        path.first_point(i2) = 2;
        path.rising(i2) = true;
        const bool whole = wanted(i2);
        int change = 0;
        int first = 0;  // the first point that gets out, 0 while none has
        for (int s = 2; s <= path.nsub + 1; ++s) {
            // Across the rest of the point's slab, then through the slabs above by the table.
            float e = w.recoi2(i2, j) * path.e1(s - 1, i1);
            const int c = path.sub_slab(s);
            if (c >= 2) {
                if (e <= ecut) {
                    path.last_point(i2) = s - 1;
                    break;
                }
                const float stop = w.layer_stops ? w.stop_out(grid_out.index(e, innstop), w.slab_layer(c))
                                                 : mixture_stopping(v, w.g, conc, c, e, 2);
                e -= path.sub_part(s) * factg2 * stop;
                e = e <= ecut ? 0.0f : exit_energy(w, c - 1, e);
            }
            path.e2(s, i2) = e;
            if (first == 0) {
                if (e <= ecut && backward && whole && s <= path.nsub) continue;
                first = s;
                path.first_point(i2) = s;
            }
            if (s == first + 1) {
                if (path.e2(s, i2) < path.e2(first, i2)) {
                    ++path.trend[2];
                    path.rising(i2) = false;
                } else {
                    ++path.trend[1];
                    path.rising(i2) = true;
                }
                if (!whole) {
                    path.last_point(i2) = first;
                    break;
                }
            } else if (s >= first + 2 && s <= path.nsub && change == 0) {
                const bool fell = path.e2(s, i2) < path.e2(s - 1, i2);
                if (path.rising(i2) == fell) {
                    ++path.trend[3];
                    change = s;
                }
            }
            if (path.e2(s, i2) <= ecut) {
                path.last_point(i2) = s - 1;
                break;
            }
        }
        // A path that ends before any of its points gets out has none to project.
        if (first == 0) path.last_point(i2) = std::min(path.last_point(i2), 1);
        const int l = path.last_point(i2);
        const int f = path.first_point(i2);
        if (change != 0) {
            if (change == l) {
                --path.trend[3];
            } else if (l > f) {
                path.rising(i2) = path.e2(f, i2) <= path.e2(l, i2);
                const float gr = (path.e2(l, i2) - path.e2(f, i2)) / static_cast<float>(l - f);
                for (int u = f + 1; u <= l - 1; ++u) path.e2(u, i2) = path.e2(f, i2) + static_cast<float>(u - f) * gr;
            }
        }
        path.esign(i2) = path.rising(i2) ? -1 : 1;
    }
    const DetectorSetup& det = v.detector_setup;
    if (det.foil_on(g) || det.dead_on(g)) {
        const int nfoil = v.run_constants.nfoil_energies;
        const float emin = v.geometry_setup.emin_geo(g);
        for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2) {
            if (!wanted(i2)) continue;
            for (int s = path.first_point(i2); s <= path.last_point(i2); ++s) {
                const float x = (path.e2(s, i2) - det.bfoil(g)) / det.afoil(g) + 0.5f;
                const int p = x >= 1.0f ? static_cast<int>(std::min(x, static_cast<float>(nfoil))) : 0;
                path.e2(s, i2) = p < 1 ? 0.0f : path.e2(s, i2) - det.deltfoil(p, g);
                if (path.e2(s, i2) < emin) {
                    path.last_point(i2) = s - 1;
                    break;
                }
            }
        }
    }
    for (int i2 = w.el_lo[2]; i2 <= w.el_hi[2]; ++i2)
        if (wanted(i2)) furthest = std::max(furthest, path.last_point(i2));
    path.nsub_el(i1) = std::min(furthest, w.max_subslabs + 1);
}

}  // namespace vlk
