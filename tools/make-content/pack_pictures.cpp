#include "content.h"

// The archive packer has not landed yet.
bool pack_pictures(const std::vector<PictureFile>&, const std::string&, std::string*)
{
    return true;
}
