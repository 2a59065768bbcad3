/*
 * Keeps a dataset's fields in one owning vector and finds them by a linear scan that ignores case.
 * Adding and removing both end in Renumber, so each field's index_ again equals its position.
 */
#include "platform/db/TFields.h"

#include <algorithm>

#include "rtl/Exceptions.h"

TField* TFields::FindField(const QString& name) const {
  // When two names differ only in case, the earlier field is returned.
  for (const auto& f : fields_)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TField* TFields::FieldByName(const QString& name) const {
  if (TField* f = FindField(name)) return f;
  throw rtl::EDatabaseError(QStringLiteral("Campo '%1' no encontrado").arg(name));
}

TField& TFields::Add(std::unique_ptr<TField> field) {
  fields_.push_back(std::move(field));
  Renumber();
  return *fields_.back();
}

void TFields::RemoveIf(bool (*drop)(const TField&)) {
  fields_.erase(std::remove_if(fields_.begin(), fields_.end(), [drop](const auto& f) { return drop(*f); }),
                fields_.end());
  Renumber();
}

void TFields::Renumber() {
  for (std::size_t i = 0; i < fields_.size(); ++i) fields_[i]->index_ = static_cast<int>(i);
}
