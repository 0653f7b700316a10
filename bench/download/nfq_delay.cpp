// Holds every packet of an NFQUEUE queue for a fixed time before letting it
// through: added latency on a kernel without netem. The benchmark queues
// every packet its own network namespace receives, each way half the round
// trip.
//
//   nfq_delay QUEUE DELAY_MS
//
// On SIGTERM it lets the rest go and prints how many packets it held, the
// most at once, and how late it let them go (a busy machine adds to the
// delay; the benchmark shows this beside its calibration).
//
// Built by bench/download/run.sh (g++ ... -lnetfilter_queue -lnfnetlink); not part of
// the project's build.
#include <arpa/inet.h>
#include <libnetfilter_queue/libnetfilter_queue.h>
#include <linux/netfilter.h>
#include <poll.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

struct Held {
  uint32_t id;
  int64_t due_us;
};

std::deque<Held> held;  // in arrival order, so in due order too
int64_t delay_us = 0;
volatile sig_atomic_t stopping = 0;

struct Tally {
  int64_t packets = 0;
  size_t most_held = 0;
  int64_t late_sum_us = 0;
  int64_t late_max_us = 0;
  int64_t late_over_ms = 0;  // packets let go more than 1 ms after their time
} tally;

int64_t NowUs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int OnPacket(nfq_q_handle*, nfgenmsg*, nfq_data* data, void*) {
  nfqnl_msg_packet_hdr* header = nfq_get_msg_packet_hdr(data);
  if (header) {
    held.push_back({ntohl(header->packet_id), NowUs() + delay_us});
    tally.most_held = std::max(tally.most_held, held.size());
  }
  return 0;
}

// Packets leave in the order they came, so one batch verdict (every id up
// to the last due one) lets them all go: one call instead of one each.
void Release(nfq_q_handle* queue, bool all) {
  int64_t now = NowUs();
  bool any = false;
  uint32_t last = 0;
  while (!held.empty() && (all || held.front().due_us <= now)) {
    last = held.front().id;
    any = true;
    if (!all) {
      int64_t late = now - held.front().due_us;
      tally.packets++;
      tally.late_sum_us += late;
      tally.late_max_us = std::max(tally.late_max_us, late);
      tally.late_over_ms += late > 1000;
    }
    held.pop_front();
  }
  if (any)
    nfq_set_verdict_batch(queue, last, NF_ACCEPT);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: nfq_delay QUEUE DELAY_MS\n");
    return 2;
  }
  int queue_number = atoi(argv[1]);
  delay_us = static_cast<int64_t>(atof(argv[2]) * 1000);
  signal(SIGTERM, [](int) { stopping = 1; });
  signal(SIGINT, [](int) { stopping = 1; });

  nfq_handle* handle = nfq_open();
  if (!handle) {
    perror("nfq_open");
    return 1;
  }
  nfq_unbind_pf(handle, AF_INET);
  if (nfq_bind_pf(handle, AF_INET) < 0) {
    perror("nfq_bind_pf");
    return 1;
  }
  nfq_q_handle* queue = nfq_create_queue(handle, queue_number, &OnPacket, nullptr);
  if (!queue || nfq_set_mode(queue, NFQNL_COPY_META, 0) < 0) {
    perror("nfq_create_queue");
    return 1;
  }
  // No fail-open: a packet that would skip the delay makes the link look
  // better than it is. The kernel counts what it drops instead
  // (/proc/net/netfilter/nfnetlink_queue), and the benchmark reports it.
  nfq_set_queue_maxlen(queue, 1 << 16);
  int fd = nfq_fd(handle);
  nfnl_rcvbufsiz(nfq_nfnlh(handle), 16 << 20);
  printf("nfq_delay: queue %d, %.1f ms\n", queue_number, delay_us / 1000.0);
  fflush(stdout);

  alignas(8) char buffer[1 << 16];
  while (!stopping) {
    int64_t wait_us = 100000;
    if (!held.empty())
      wait_us = std::max<int64_t>(0, held.front().due_us - NowUs());
    timespec wait{static_cast<time_t>(wait_us / 1000000),
                  static_cast<long>(wait_us % 1000000) * 1000};
    pollfd p{fd, POLLIN, 0};
    int ready = ppoll(&p, 1, &wait, nullptr);
    if (ready > 0) {
      // Everything waiting, without blocking; what falls due meanwhile goes
      // on its way, so that a long backlog does not hold it up.
      for (int taken = 1;; taken++) {
        ssize_t n = recv(fd, buffer, sizeof(buffer), MSG_DONTWAIT);
        if (n <= 0)
          break;
        nfq_handle_packet(handle, buffer, static_cast<int>(n));
        if (taken % 64 == 0)
          Release(queue, false);
      }
    }
    Release(queue, false);
  }
  Release(queue, true);
  nfq_destroy_queue(queue);
  nfq_close(handle);
  printf(
      "nfq_delay: %lld packets, at most %zu held, late by %.3f ms on average, %.1f ms at most, "
      "%lld over 1 ms\n",
      static_cast<long long>(tally.packets), tally.most_held,
      tally.packets ? tally.late_sum_us / 1000.0 / tally.packets : 0.0, tally.late_max_us / 1000.0,
      static_cast<long long>(tally.late_over_ms));
  return 0;
}
