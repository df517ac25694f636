// ComPtr: the one owner of a COM reference (AddRef on copy, Release on reset).
#pragma once

#include "platform/sdk/unknown.h"

#include <utility>

template <typename T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference on the pointer.
    explicit ComPtr(T* p) : ptr(p) {
        if (ptr) {
            ptr->AddRef();
        }
    }
    ComPtr(const ComPtr& other) : ComPtr(other.ptr) {}
    ComPtr(ComPtr&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    ~ComPtr() { Reset(); }

    ComPtr& operator=(ComPtr other) noexcept {
        std::swap(ptr, other.ptr);
        return *this;
    }

    // Adopts a reference the caller already owns (no AddRef).
    static ComPtr Attach(T* p) {
        ComPtr result;
        result.ptr = p;
        return result;
    }
    T* Detach() { return std::exchange(ptr, nullptr); }

    void Reset() {
        if (T* p = std::exchange(ptr, nullptr)) {
            p->Release();
        }
    }

    // For out-parameters: releases the current reference and exposes the slot.
    T** Receive() {
        Reset();
        return &ptr;
    }

    // QueryInterface into another ComPtr; returns the HRESULT.
    template <typename U>
    HRESULT As(REFIID iid, ComPtr<U>& out) const {
        if (!ptr) {
            return E_POINTER;
        }
        return ptr->QueryInterface(iid, reinterpret_cast<void**>(out.Receive()));
    }

    T* Get() const { return ptr; }
    T* operator->() const { return ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    T* ptr = nullptr;
};
