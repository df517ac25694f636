// The memory allocator: properties, commit and decommit, waiting GetBuffer calls and samples.
#include "base_test_filters.h"

#include "platform/baseclasses/mem_allocator.h"
#include "platform/sdk/media_guids.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <future>

namespace {

using base_test::BaseClassesTest;

// Upper limit for a waiter thread to finish. A passing run does not spend this time, since
// wait_for returns as soon as the result is ready.
constexpr auto kGenerous = std::chrono::seconds(60);

// Uses EXPECT and not ASSERT because a fatal GoogleTest assertion returns without a value and so
// compiles only in functions returning void.
ComPtr<IMemAllocator> NewAllocator() {
    ComPtr<IMemAllocator> allocator;
    EXPECT_EQ(CMemAllocator::CreateInstance(allocator), S_OK);
    return allocator;
}

// Alignment 1 and prefix 0 leave the size unrounded, so the tests can rely on exactly the size
// they ask for: a request for 16 gives samples of 16 bytes. The allocator comes back committed,
// ready for GetBuffer.
ComPtr<IMemAllocator> CommittedAllocator(LONG buffers, LONG size) {
    ComPtr<IMemAllocator> allocator = NewAllocator();
    ALLOCATOR_PROPERTIES request{buffers, size, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(allocator->Commit(), S_OK);
    return allocator;
}

// With flags left at 0 the call blocks until a sample is free or the allocator is decommitted;
// AM_GBF_NOWAIT makes it return at once. The two null arguments are the optional start and stop
// times.
HRESULT Take(IMemAllocator* allocator, ComPtr<IMediaSample>& sample, DWORD flags = 0) {
    return allocator->GetBuffer(sample.Receive(), nullptr, nullptr, flags);
}

using MemAllocatorTest = BaseClassesTest;

TEST_F(MemAllocatorTest, SetPropertiesRoundsToTheAlignmentAndChecksItsInput) {
    struct Case {
        ALLOCATOR_PROPERTIES request;
        HRESULT result;
        LONG grantedBuffer;
    };
    // The granted size is buffer plus prefix rounded up to the alignment, less the prefix: 100 + 8
    // = 108 rounds to 112, and 112 - 8 leaves 104. Alignments 3 and 0 are not powers of two; 128 *
    // 1024 is one and is refused all the same. In the last row 0x7FFFFFF0 + 64 already exceeds the
    // largest LONG, 0x7FFFFFFF.
    const Case cases[] = {
        {{2, 100, 1, 0}, S_OK, 100},
        {{2, 100, 16, 0}, S_OK, 112},
        {{1, 100, 16, 8}, S_OK, 104}, // buffer and prefix fill 112 bytes
        {{1, 96, 32, 0}, S_OK, 96},
        {{1, 100, 3, 0}, VFW_E_BADALIGN, 0},
        {{1, 100, 0, 0}, VFW_E_BADALIGN, 0},
        {{1, 100, 128 * 1024, 0}, VFW_E_BADALIGN, 0},
        {{-1, 100, 1, 0}, E_INVALIDARG, 0},
        {{1, -100, 1, 0}, E_INVALIDARG, 0},
        {{1, 100, 1, -1}, E_INVALIDARG, 0},
        {{1, 0x7FFFFFF0, 64, 64}, E_INVALIDARG, 0}, // beyond 32 bits once rounded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.request.cBuffers << " x " << c.request.cbBuffer << " align "
                     << c.request.cbAlign << " prefix " << c.request.cbPrefix);
        ComPtr<IMemAllocator> allocator = NewAllocator();
        ALLOCATOR_PROPERTIES request = c.request;
        ALLOCATOR_PROPERTIES actual{};
        ASSERT_EQ(allocator->SetProperties(&request, &actual), c.result);
        // A refused request grants nothing, so the 0 in the grantedBuffer column of those rows is
        // not compared with anything.
        if (c.result != S_OK) {
            continue;
        }
        EXPECT_EQ(actual.cBuffers, c.request.cBuffers);
        EXPECT_EQ(actual.cbBuffer, c.grantedBuffer);
        EXPECT_EQ(actual.cbAlign, c.request.cbAlign);
        EXPECT_EQ(actual.cbPrefix, c.request.cbPrefix);
        // GetProperties has to report the rounded size as well, not the size that was requested.
        ALLOCATOR_PROPERTIES reported{};
        allocator->GetProperties(&reported);
        EXPECT_EQ(reported.cbBuffer, c.grantedBuffer);

        // Every buffer is aligned at its prefix and the prefix is ours to write.
        ASSERT_EQ(allocator->Commit(), S_OK);
        // Keeping all samples at once makes the allocator hand out every buffer, so each one's
        // alignment is checked and not the same one twice. AM_GBF_NOWAIT turns a missing buffer
        // into a failure where a plain call would hang.
        std::vector<ComPtr<IMediaSample>> samples(static_cast<std::size_t>(actual.cBuffers));
        for (ComPtr<IMediaSample>& sample : samples) {
            ASSERT_EQ(Take(allocator.Get(), sample, AM_GBF_NOWAIT), S_OK);
            BYTE* data = nullptr;
            sample->GetPointer(&data);
            EXPECT_EQ(sample->GetSize(), c.grantedBuffer);
            // GetPointer returns the address after the prefix, so the aligned address lies
            // cbPrefix bytes before it. With alignment 16 and prefix 8, the data itself starts 8
            // bytes past a multiple of 16.
            const auto blockStart = reinterpret_cast<std::uintptr_t>(data - actual.cbPrefix);
            EXPECT_EQ(blockStart % static_cast<std::uintptr_t>(actual.cbAlign), 0u);
            // Touches the first byte of the prefix and the last byte of the buffer, the two ends
            // of the usable range. With no prefix the first write lands on data[0].
            data[-actual.cbPrefix] = 1;
            data[actual.cbBuffer - 1] = 1;
        }
    }
}

TEST_F(MemAllocatorTest, PropertiesAreFixedWhileCommittedOrWhileSamplesAreOut) {
    ComPtr<IMemAllocator> allocator = NewAllocator();
    // Commit needs a buffer count and size, so it fails until SetProperties has succeeded once.
    EXPECT_EQ(allocator->Commit(), VFW_E_SIZENOTSET);
    ALLOCATOR_PROPERTIES request{1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual{};
    ASSERT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);

    ComPtr<IMediaSample> sample;
    ASSERT_EQ(Take(allocator.Get(), sample), S_OK);
    // Decommit succeeds although a sample is still out. SetProperties is then refused for a
    // different reason than before: no longer because of the commit, but because a buffer of the
    // old size is in use.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    EXPECT_EQ(allocator->SetProperties(&request, &actual), VFW_E_BUFFERS_OUTSTANDING);
    // Dropping the last reference returns the sample to the allocator, which then has no buffers
    // out and accepts new properties.
    sample.Reset();
    request.cbBuffer = 128;
    EXPECT_EQ(allocator->SetProperties(&request, &actual), S_OK);
    ASSERT_EQ(allocator->Commit(), S_OK);
    ASSERT_EQ(Take(allocator.Get(), sample), S_OK);
    // The size of 128 shows that the second Commit made new buffers and did not reuse the 64-byte
    // one.
    EXPECT_EQ(sample->GetSize(), 128);
}

TEST_F(MemAllocatorTest, GetBufferWaitsForAFreeSampleUnlessToldNotTo) {
    // With a single buffer, holding one sample leaves nothing for the next GetBuffer call.
    ComPtr<IMemAllocator> allocator = CommittedAllocator(1, 16);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(Take(allocator.Get(), held), S_OK);
    ComPtr<IMediaSample> none;
    EXPECT_EQ(Take(allocator.Get(), none, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // The waiter gets the sample whenever it comes back, before or after it starts waiting.
    IMediaSample* returned = held.Get();
    auto waiter = std::async(std::launch::async, [&] {
        ComPtr<IMediaSample> sample;
        const HRESULT hr = Take(allocator.Get(), sample);
        // The lambda's own reference ends when it returns, so the pointer in the pair serves only
        // as an address to compare and must not be dereferenced.
        return std::make_pair(hr, sample.Get());
    });
    held.Reset();
    ASSERT_EQ(waiter.wait_for(kGenerous), std::future_status::ready);
    const auto [hr, got] = waiter.get();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(got, returned) << "the one buffer went round";
}

TEST_F(MemAllocatorTest, DecommitReleasesWaitingGetBufferCalls) {
    ComPtr<IMemAllocator> allocator = CommittedAllocator(1, 16);
    ComPtr<IMediaSample> held;
    ASSERT_EQ(Take(allocator.Get(), held), S_OK);

    // Whether the Decommit comes before or during the wait, the answer is the same.
    auto waiter = std::async(std::launch::async, [&] {
        ComPtr<IMediaSample> sample;
        return Take(allocator.Get(), sample);
    });
    // The only sample stays held until the waiter has answered, so its GetBuffer cannot succeed in
    // either order: a call already waiting is woken with the error, and a later one is refused at
    // once.
    ASSERT_EQ(allocator->Decommit(), S_OK);
    ASSERT_EQ(waiter.wait_for(kGenerous), std::future_status::ready);
    EXPECT_EQ(waiter.get(), VFW_E_NOT_COMMITTED);

    // The sample still out stays usable and is freed when it comes back.
    BYTE* data = nullptr;
    ASSERT_EQ(held->GetPointer(&data), S_OK);
    // Writes the last of the 16 bytes: Decommit must not free the memory of a sample somebody
    // still holds.
    data[15] = 0xAB;
    held.Reset();
    ComPtr<IMediaSample> sample;
    // Getting its buffer back does not reopen a decommitted allocator. The call has no
    // AM_GBF_NOWAIT, yet it must fail and not block.
    EXPECT_EQ(Take(allocator.Get(), sample), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(allocator->Commit(), S_OK);
    // Commit works here without another SetProperties call, because the properties outlast a
    // Decommit.
    EXPECT_EQ(Take(allocator.Get(), sample), S_OK);
}

TEST_F(MemAllocatorTest, SampleRemembersTimesFlagsAndTypeUntilItIsHandedOutAgain) {
    // One buffer only, so the second Take further down must return the very sample that was filled
    // in here.
    ComPtr<IMemAllocator> allocator = CommittedAllocator(1, 16);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(Take(allocator.Get(), sample), S_OK);

    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    REFERENCE_TIME setStart = 10;
    REFERENCE_TIME setStop = 20;
    ASSERT_EQ(sample->SetTime(&setStart, &setStop), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), S_OK);
    EXPECT_EQ(start, 10);
    EXPECT_EQ(stop, 20);
    // Two null pointers clear the time, which brings back the not-set error.
    ASSERT_EQ(sample->SetTime(nullptr, nullptr), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);

    LONGLONG mediaStart = 0;
    LONGLONG mediaStop = 0;
    EXPECT_EQ(sample->GetMediaTime(&mediaStart, &mediaStop), VFW_E_MEDIA_TIME_NOT_SET);
    LONGLONG setMediaStart = 5;
    LONGLONG setMediaStop = 6;
    ASSERT_EQ(sample->SetMediaTime(&setMediaStart, &setMediaStop), S_OK);
    EXPECT_EQ(sample->GetMediaTime(&mediaStart, &mediaStop), S_OK);
    EXPECT_EQ(mediaStop, 6);

    EXPECT_EQ(sample->GetActualDataLength(), 16);
    // The length may be at most the buffer size, here 16, so 17 and -1 are refused. The 3 set
    // afterwards differs from 16 so that the reset on reuse becomes visible.
    EXPECT_EQ(sample->SetActualDataLength(17), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(-1), VFW_E_BUFFER_OVERFLOW);
    EXPECT_EQ(sample->SetActualDataLength(3), S_OK);

    AM_MEDIA_TYPE* type = nullptr;
    // S_FALSE means that no type is attached. It is a success code, so a SUCCEEDED check could not
    // tell it from S_OK; the same holds for the flag queries below.
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
    CMediaType attached(MEDIATYPE_Audio);
    ASSERT_EQ(sample->SetMediaType(&attached), S_OK);
    // GetMediaType hands the caller a copy to free, hence the DeleteMediaType after the check.
    ASSERT_EQ(sample->GetMediaType(&type), S_OK);
    EXPECT_TRUE(IsEqualGUID(type->majortype, MEDIATYPE_Audio));
    DeleteMediaType(type);

    ASSERT_EQ(sample->SetSyncPoint(TRUE), S_OK);
    ASSERT_EQ(sample->SetPreroll(TRUE), S_OK);
    ASSERT_EQ(sample->SetDiscontinuity(TRUE), S_OK);
    EXPECT_EQ(sample->IsSyncPoint(), S_OK);
    EXPECT_EQ(sample->IsPreroll(), S_OK);
    EXPECT_EQ(sample->IsDiscontinuity(), S_OK);
    // The time was cleared earlier in the test. Without setting it again, the check after reuse
    // would pass even if the allocator never reset it.
    ASSERT_EQ(sample->SetTime(&setStart, &setStop), S_OK);

    // The same buffer handed out again carries none of it.
    sample.Reset();
    ASSERT_EQ(Take(allocator.Get(), sample), S_OK);
    EXPECT_EQ(sample->GetTime(&start, &stop), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->GetMediaTime(&mediaStart, &mediaStop), VFW_E_MEDIA_TIME_NOT_SET);
    EXPECT_EQ(sample->IsSyncPoint(), S_FALSE);
    EXPECT_EQ(sample->IsPreroll(), S_FALSE);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    EXPECT_EQ(sample->GetActualDataLength(), 16);
    EXPECT_EQ(sample->GetMediaType(&type), S_FALSE);
}

TEST_F(MemAllocatorTest, ReleaseBufferRefusesSamplesOfAnotherAllocator) {
    ComPtr<IMemAllocator> first = CommittedAllocator(1, 16);
    ComPtr<IMemAllocator> second = CommittedAllocator(1, 16);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(Take(first.Get(), sample), S_OK);
    // The sample came from the first allocator. Accepting it would put a foreign buffer among the
    // second one's free samples.
    EXPECT_EQ(second->ReleaseBuffer(sample.Get()), E_INVALIDARG);
    ComPtr<IMediaSample> other;
    EXPECT_EQ(Take(second.Get(), other, AM_GBF_NOWAIT), S_OK) << "its own buffer is untouched";
}

TEST_F(MemAllocatorTest, SamplesKeepTheirAllocatorAlive) {
    ComPtr<IMemAllocator> allocator = CommittedAllocator(2, 16);
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(Take(allocator.Get(), sample), S_OK);
    // Drops the test's only direct reference, so from here on just the outstanding sample keeps
    // the allocator and its memory alive. The fixture's object count then shows whether the last
    // sample really took the allocator with it.
    allocator.Reset();
    BYTE* data = nullptr;
    ASSERT_EQ(sample->GetPointer(&data), S_OK);
    data[0] = 1;
    sample.Reset(); // the last reference: allocator and buffers go now
}

} // namespace
