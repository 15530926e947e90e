/* An outside program: builds against the installed headers and libraries. */
#include <stdio.h>
#include <tallix/tallix.h>

int main(void) {
  StatsTlvMsgHeader* msg = NULL;
  (void)msg;
  printf("tallix consumer: recv counters %u %u %u\n", g_tallix_recv_intr, g_tallix_recv_abort,
         g_tallix_other_recv_err);
  return tallix_get_intf_counters_parse == NULL;
}
