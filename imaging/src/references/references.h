// Black and white references and the shading correction they drive. Builds
// on store and base.
//
//   black_reference.h  dark values per column and channel; the registry, the
//                      default reference and its file
//   white_reference.h  static and dynamic white references; the registry and
//                      the default reference from qxapi.xml
//   column_means.h     per-column means of a run of rows, the one kernel of
//                      both references and the dynamic shading
//   shading.h          target x sample / reference, per column
//   target_levels.h    the levels the shading corrects to
//
// References live in registries under handles of the library's counter; the
// defaults hold handles 1 and 2.
#pragma once

#include "references/black_reference.h"
#include "references/column_means.h"
#include "references/shading.h"
#include "references/target_levels.h"
#include "references/white_reference.h"
