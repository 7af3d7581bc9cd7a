#include "host/window.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<uint32_t> delivered;

void record(host_Window*, uint32_t message, uintptr_t wparam, intptr_t lparam) {
  delivered.push_back(message + uint32_t(wparam) + uint32_t(lparam));
}

TEST(WindowPosted, DeliveredInOrderAtThePumpUntilTheQueueIsFull) {
  host_Window* w = host_WindowOpen("posted", 64, 48, HOST_WINDOW_HEADLESS);
  ASSERT_NE(w, nullptr);
  delivered.clear();
  host_WindowSetMessageProc(w, record);
  for (int i = 0; i < HOST_WINDOW_MAX_POSTED; i++) EXPECT_EQ(host_WindowPostMessage(w, 100 * i, 1, 2), 1);
  EXPECT_EQ(host_WindowPostMessage(w, 7, 0, 0), 0);
  EXPECT_TRUE(delivered.empty());
  EXPECT_EQ(host_WindowPump(w), 1);
  ASSERT_EQ(delivered.size(), size_t(HOST_WINDOW_MAX_POSTED));
  for (int i = 0; i < HOST_WINDOW_MAX_POSTED; i++) EXPECT_EQ(delivered[i], uint32_t(100 * i + 3));
  EXPECT_EQ(host_WindowPostMessage(w, 7, 0, 0), 1);
  host_WindowClose(w);
  EXPECT_EQ(host_WindowPostMessage(w, 7, 0, 0), 0);
}

} // namespace
