#pragma once
// The push's judgement of a cloud row found under a local document's code,
// by the creation keys both carry (db/creation_keys.h).
#include "db/creation_keys.h"

namespace zarem::cloud {

using db::CreationVerdict;
using db::judge_creation;

}  // namespace zarem::cloud
