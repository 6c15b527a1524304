#include "read/excellon/classic_excellon.h"

#include "core/numbers.h"
#include "core/text.h"

namespace velkaro {

ClassicExcellonReader::ClassicExcellonReader(Writer& writer, ClassicRules rules,
                                             ClassicCursor& cursor)
    : writer_(writer), rules_(rules), cursor_(cursor) {}

}  // namespace velkaro
