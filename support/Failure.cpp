/*
 * Appends a full stop by unsigned byte order, so non-ASCII endings gain one.
 */
#include "support/Failure.h"

std::string withFullStop(std::string message)
{
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        message += '.';
    return message;
}
