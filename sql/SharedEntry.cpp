#include "sql/SharedEntry.h"

#include "catalogue/Catalogue.h"

namespace sqlcheck {

SharedEntry::SharedEntry() : page_(supervisor::Whereabouts::current())
{
    if (page_ == nullptr) {
        page_ = &own_.emplace();
        page_->makeCurrent();
    }
}

SharedEntry::~SharedEntry() = default; // an own page stops being current as it goes

void SharedEntry::set(int32_t entry)
{
    const bool known = entry >= 0 && entry < catalogue::CatalogueSize;
    // The catalogue's names are literals: their address is stable.
    page_->setEntry(known ? entry : None, known ? catalogue::FuncNames[entry] : std::string_view());
    page_->markCall(-1, known ? catalogue::FuncNames[entry].data() : nullptr);
}

int32_t SharedEntry::get() const { return page_->entry(); }

} // namespace sqlcheck
