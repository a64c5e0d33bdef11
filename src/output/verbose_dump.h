// The verbose dump of one isotope's synthesis: a file per sample, spectrum, element and
// isotope with the physics of every slab of the depth grid that contributed.
#pragma once

#include <string>

#include "datamodel/vlkcom.h"
#include "output/result_file.h"

namespace vlk {

// "<batch prefix>c<sample><spectrum><element><isotope>.dat", the codes two characters each.
std::string verbose_dump_name(const Vlkcom& v, int g, int k, int i);

// The lines of the dump of a table the final simulation handed back, opened by the
// identification line with the time of the call.
ResultLines verbose_dump_lines(const Vlkcom& v, const VerboseTable& t);

// Writes the dump under its name (replacing an earlier one), under a temporary name first.
void write_verbose_dump(const Vlkcom& v, const VerboseTable& t);

}  // namespace vlk
