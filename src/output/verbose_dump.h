// The verbose dump of one isotope's synthesis: a file per sample, spectrum, element and
// isotope with the physics of every slab of the depth grid that contributed.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"

namespace vlk {

// "<batch prefix>c<sample><spectrum><element><isotope>.dat", the codes two characters each.
std::string verbose_dump_name(const Vlkcom& v, int g, int k, int i);

// The dump of element k, isotope i (1 for a reaction) of spectrum g as the synthesis
// has just mapped it; p is the isotope's yield prefactor. The file is kept as a note of the
// simulation (it replaces an earlier one of the same name) and written by the caller.
void WRITE_VERBOSITY3(Vlkcom& v, int g, float p, int k, int i);

}  // namespace vlk
