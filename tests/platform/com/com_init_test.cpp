// COM initialisation: per-thread counting, the threading model, and refused arguments.
#include "platform/com/com_init.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Each case runs on a fresh thread: the count belongs to the thread.
template <typename F>
void OnNewThread(F body) {
    // Joining before the return runs nested bodies in a fixed order and surfaces their results
    // before the caller goes on.
    std::thread(body).join();
}

// The count goes 1, 2, stays 2 on the refused model, then falls to 1 and 0. Only at 0 may the
// thread change its model.
TEST(ComInitTest, CountsPerThreadAndKeepsTheFirstModel) {
    OnNewThread([] {
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_FALSE);
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE);
        OnNewThread([] {
            EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK)
                << "another thread has its own state";
            CoUninitialize();
        });
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), RPC_E_CHANGED_MODE)
            << "one initialisation is still open";
        CoUninitialize();
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK)
            << "fully uninitialised: a new model may be chosen";
        // CoInitialize asks for the apartment model, which is the one just chosen, so it only adds
        // to the count.
        EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
        CoUninitialize();
        CoUninitialize();
        CoUninitialize(); // one too many: ignored
        // S_OK shows that the surplus call did not push the count below zero; this is a first
        // initialisation again.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
        CoUninitialize();
    });
}

TEST(ComInitTest, RejectsReservedPointerAndUnknownFlags) {
    OnNewThread([] {
        int reserved = 0;
        EXPECT_EQ(CoInitializeEx(&reserved, COINIT_MULTITHREADED), E_INVALIDARG);
        EXPECT_EQ(CoInitializeEx(nullptr, 0x100), E_INVALIDARG);
        // A known extra flag may accompany the model, unlike the unknown bit above.
        EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE), S_OK)
            << "nothing was counted by the refusals";
        CoUninitialize();
    });
}

} // namespace
