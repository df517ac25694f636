// CListEnumerator: a COM enumerator (IEnumMoniker, IEnumRegFilters, ...) over a fixed list of
// entries, each handed out as a new item made from its entry. `Traits` names the interface
// (`Interface`, `Iid()`), the entry and item types (`Entry`, `Item`), the object's name
// (`kName`) and `Make(const Entry&, Item&)`, which returns false when the item cannot be
// made. Safe to use from several threads: the position is a ListCursor.
#pragma once

#include "platform/com/base_object.h"
#include "platform/com/list_cursor.h"
#include "platform/sdk/hresult.h"

#include <new>
#include <utility>
#include <vector>

template <typename Traits>
class CListEnumerator final : public CUnknown, public Traits::Interface {
public:
    using Interface = typename Traits::Interface;
    using Entry = typename Traits::Entry;
    using Item = typename Traits::Item;

    // A new enumerator referenced once into *enumerator.
    [[nodiscard]] static HRESULT Create(std::vector<Entry> entries, Interface** enumerator,
                                        std::size_t position = 0) {
        if (enumerator == nullptr) {
            return E_POINTER;
        }
        auto* created = new (std::nothrow) CListEnumerator(std::move(entries), position);
        if (created == nullptr) {
            return E_OUTOFMEMORY;
        }
        return created->NonDelegatingQueryInterface(Traits::Iid(),
                                                    reinterpret_cast<void**>(enumerator));
    }

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, Traits::Iid())) {
            return GetInterface(static_cast<Interface*>(this), object);
        }
        return CUnknown::NonDelegatingQueryInterface(iid, object);
    }

    // S_OK when `count` items were given, S_FALSE when fewer; `fetched` may be null only for
    // a count of 1.
    STDMETHODIMP Next(ULONG count, Item* items, ULONG* fetched) override {
        if (items == nullptr) {
            return E_POINTER;
        }
        if (fetched == nullptr && count != 1) {
            return E_INVALIDARG;
        }
        std::size_t first = 0;
        const std::size_t taken = cursor.Take(count, first);
        ULONG made = 0;
        for (; made < taken; ++made) {
            try {
                if (!Traits::Make(entries[first + made], items[made])) {
                    break;
                }
            } catch (const std::bad_alloc&) {
                break;
            }
        }
        if (fetched != nullptr) {
            *fetched = made;
        }
        return made == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG count) override {
        std::size_t first = 0;
        return cursor.Take(count, first) == count ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        cursor.Reset();
        return S_OK;
    }
    STDMETHODIMP Clone(Interface** enumerator) override {
        try {
            return Create(entries, enumerator, cursor.Position());
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

private:
    CListEnumerator(std::vector<Entry> list, std::size_t position)
        : CUnknown(Traits::kName, nullptr), entries(std::move(list)),
          cursor(entries.size(), position) {}

    const std::vector<Entry> entries;
    ListCursor cursor;
};
