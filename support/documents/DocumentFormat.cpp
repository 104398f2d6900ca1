/*
 * Raises the document errors from one place and guards key paths: too many keys, or asking an
 * empty path for its last key, ends in the id error.
 */
#include "support/documents/DocumentFormat.h"

namespace vek
{
namespace SerializationV2Detail
{
void throwFormatError()
{
    throw SerializationFormatError();
}
void throwNotFound()
{
    throw SerializationElementNotFoundError();
}
void throwIdError()
{
    throw SerializationElementIdError();
}
void throwTypeError()
{
    throw SerializationElementTypeError();
}
void throwWrongPropertySize()
{
    throw SerializationElementTypeError(wrongPropertySizeText);
}
} // namespace SerializationV2Detail

ElementPath::ElementPath(std::initializer_list<uint32_t> keys)
{
    // Checked before the copy, since ids has room for 16 keys and a 17th would land past it.
    if (keys.size() > static_cast<std::size_t>(maxKeys))
        SerializationV2Detail::throwIdError();
    for (auto id : keys)
        ids[count++] = id;
}

uint32_t ElementPath::last() const
{
    if (count == 0)
        SerializationV2Detail::throwIdError();
    return ids[static_cast<std::size_t>(count - 1)];
}
} // namespace vek
