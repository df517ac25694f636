// The base object: aggregation, its own unknown, the live object count and GetInterface.
#include "tests/platform/baseclasses/base_test_filters.h"

#include "platform/baseclasses/mem_allocator.h"

#include <gtest/gtest.h>

namespace {

using base_test::BaseClassesTest;
using base_test::Hold;
using base_test::TestSourceFilter;

// An outer object that aggregates a CMemAllocator: it holds the inner object's
// non-delegating IUnknown and hands out the inner's IMemAllocator as its own.
class Outer final : public IUnknown {
public:
    // Passes itself as the outer object while still being constructed; refCount is already 1 by
    // then, as member initialisers run before the body. The inner object starts without a
    // reference, so the AddRef takes the first one, which the destructor gives back.
    Outer() {
        HRESULT hr = S_OK;
        inner = CMemAllocator::CreateInstance(this, &hr);
        EXPECT_EQ(hr, S_OK);
        inner->AddRef();
    }

    // Answers IUnknown itself, so that every route to it yields one identity, and leaves other
    // interfaces to the inner object. References on an interface obtained that way are counted
    // here, not on the inner object.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override {
        if (IsEqualIID(iid, IID_IUnknown)) {
            *object = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner->QueryInterface(iid, object);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refCount; }
    STDMETHODIMP_(ULONG) Release() override {
        const ULONG count = --refCount;
        if (count == 0) {
            delete this;
        }
        return count;
    }
    ULONG References() const { return refCount; }

private:
    // Private, so the object can only go through Release. The inner pointer is the non-delegating
    // unknown, so this Release lowers the inner object's own count and does not call back into the
    // outer being destroyed.
    ~Outer() { inner->Release(); }
    IUnknown* inner = nullptr;
    ULONG refCount = 1;
};

using BaseObjectTest = BaseClassesTest;

TEST_F(BaseObjectTest, AggregatedObjectDelegatesIdentityAndReferencesToTheOuter) {
    auto* outer = new Outer();
    // Attach takes over the reference the object was born with and adds none, so the count is
    // still 1 and the allocator pointer below brings it to 2.
    ComPtr<IUnknown> outerRef = ComPtr<IUnknown>::Attach(outer);

    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(outerRef.As(IID_IMemAllocator, allocator), S_OK);
    EXPECT_EQ(outer->References(), 2u) << "the inner interface's AddRef reached the outer";

    ComPtr<IUnknown> identity;
    ASSERT_EQ(allocator.As(IID_IUnknown, identity), S_OK);
    EXPECT_EQ(identity.Get(), static_cast<IUnknown*>(outer))
        << "QI on the inner answers as the outer";
    EXPECT_EQ(outer->References(), 3u);
    identity.Reset();

    // The inner object still works through the delegating interface.
    ALLOCATOR_PROPERTIES request{1, 16, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    allocator.Reset();
    // The count went from 3 to 2 with identity and to 1 with allocator. The last reference,
    // outerRef, deletes the outer at the end of the test and the inner with it, which the
    // fixture's object count confirms.
    EXPECT_EQ(outer->References(), 1u) << "Release through the inner interface reached the outer";
}

TEST_F(BaseObjectTest, NonAggregatedObjectAnswersWithItsOwnUnknown) {
    HRESULT hr = E_FAIL;
    IUnknown* created = CMemAllocator::CreateInstance(nullptr, &hr);
    ASSERT_NE(created, nullptr);
    // A new base class object starts with no reference, so this pointer is constructed in the way
    // that adds one; Attach, used for Outer above, would leave the count short.
    ComPtr<IUnknown> unknown(created);

    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(unknown.As(IID_IMemAllocator, allocator), S_OK);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(allocator.As(IID_IUnknown, identity), S_OK);
    // Without an outer, the unknown returned by CreateInstance is the object's identity, so asking
    // through another interface has to lead back to the same address.
    EXPECT_EQ(identity.Get(), created);

    ComPtr<IBaseFilter> notOffered;
    EXPECT_EQ(unknown.As(IID_IBaseFilter, notOffered), E_NOINTERFACE);
    EXPECT_EQ(notOffered.Get(), nullptr);
    EXPECT_EQ(unknown->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(BaseObjectCountTest, ObjectsActiveCountsEveryLiveObject) {
    const LONG before = CBaseObject::ObjectsActive();
    {
        ComPtr<TestSourceFilter> filter = Hold(new TestSourceFilter(2));
        // Each pin is a base class object of its own: one filter and two pins make 3, and the
        // allocator below makes 4.
        EXPECT_EQ(CBaseObject::ObjectsActive(), before + 3) << "the filter and its two pins";
        ComPtr<IMemAllocator> allocator;
        ASSERT_EQ(CMemAllocator::CreateInstance(allocator), S_OK);
        EXPECT_EQ(CBaseObject::ObjectsActive(), before + 4);
    }
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);

    // An object that was never referenced goes with one AddRef / Release pair.
    HRESULT hr = S_OK;
    IUnknown* unreferenced = CMemAllocator::CreateInstance(nullptr, &hr);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before + 1);
    // Takes the count from 0 to 1, so the Release that follows brings it back to 0 and deletes the
    // object. The pointer must not be used after that.
    unreferenced->AddRef();
    EXPECT_EQ(unreferenced->Release(), 0u);
    EXPECT_EQ(CBaseObject::ObjectsActive(), before);
}

TEST(BaseObjectGetInterfaceTest, RefusesANullOutParameter) {
    ComPtr<IMemAllocator> allocator;
    ASSERT_EQ(CMemAllocator::CreateInstance(allocator), S_OK);
    EXPECT_EQ(GetInterface(allocator.Get(), nullptr), E_POINTER);
}

} // namespace
