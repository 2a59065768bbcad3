/* doccheck-reference URL SOAPACTION REQUESTS: posts every request of the file REQUESTS (bodies
 * separated by NUL bytes) to URL with libcurl's multi interface, eight transfers at a time over at
 * most eight connections, and prints how many replies had status 200 and how many did not. */
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum { kParallel = 8 };

/* Returning the full length tells libcurl that the data was consumed; a different number would
   abort the transfer. Without a callback the replies would go to stdout and mix with the result
   line. */
static size_t Discard(char* data, size_t size, size_t count, void* user) {
  (void)data;
  (void)user;
  return size * count;
}

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "uso: doccheck-reference URL SOAPACTION SOLICITUDES\n");
    return 2;
  }
  FILE* f = fopen(argv[3], "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END);
  long size = ftell(f);
  fseek(f, 0, SEEK_SET);
  /* The extra byte holds a final NUL and keeps the allocation from being of size zero for an empty
     file. */
  char* all = malloc((size_t)size + 1);
  if (!all || fread(all, 1, (size_t)size, f) != (size_t)size) return 1;
  fclose(f);
  all[size] = '\0';
  /* Split at the NUL bytes. */
  int count = 0;
  /* Counts terminators, so bytes after the last NUL are not sent. For "a", NUL, "bc", NUL the loop
     below yields offsets 0 and 2 with lengths 1 and 2. */
  for (long i = 0; i < size; ++i) count += all[i] == '\0';
  char** bodies = malloc(sizeof(char*) * (size_t)(count + 1));
  long* lengths = malloc(sizeof(long) * (size_t)(count + 1));
  long start = 0;
  int n = 0;
  for (long i = 0; i < size; ++i) {
    if (all[i] != '\0') continue;
    /* Points into all instead of copying, and libcurl does not copy POSTFIELDS either, so all must
       stay allocated until the transfers are over. */
    bodies[n] = all + start;
    lengths[n] = i - start;
    ++n;
    start = i + 1;
  }

  curl_global_init(CURL_GLOBAL_ALL);
  char action[512];
  snprintf(action, sizeof action, "SOAPAction: \"%s\"", argv[2]);
  struct curl_slist* headers = NULL;
  headers = curl_slist_append(headers, "Content-Type: text/xml; charset=utf-8");
  headers = curl_slist_append(headers, action);
  /* A header name without a value removes it, so libcurl does not wait for a 100-continue reply
     before sending a larger body. */
  headers = curl_slist_append(headers, "Expect:");
  struct timespec began, ended;
  clock_gettime(CLOCK_MONOTONIC, &began);
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, (long)kParallel);
  int next = 0, ok = 0, failed = 0, running = 0;
  CURL* handles[kParallel];
  for (int h = 0; h < kParallel; ++h) {
    handles[h] = curl_easy_init();
    curl_easy_setopt(handles[h], CURLOPT_URL, argv[1]);
    curl_easy_setopt(handles[h], CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(handles[h], CURLOPT_WRITEFUNCTION, Discard);
    curl_easy_setopt(handles[h], CURLOPT_NOSIGNAL, 1L);
    /* With fewer than eight bodies the remaining handles are created but not added to multi; the
       cleanup at the end covers them too. */
    if (next < n) {
      curl_easy_setopt(handles[h], CURLOPT_POSTFIELDS, bodies[next]);
      curl_easy_setopt(handles[h], CURLOPT_POSTFIELDSIZE, lengths[next]);
      ++next;
      curl_multi_add_handle(multi, handles[h]);
    }
  }
  do {
    curl_multi_perform(multi, &running);
    CURLMsg* msg;
    int left;
    while ((msg = curl_multi_info_read(multi, &left))) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* e = msg->easy_handle;
      /* Stays 0 when no reply arrived, which counts as failed. */
      long status = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
      if (msg->data.result == CURLE_OK && status == 200)
        ++ok;
      else
        ++failed;
      /* A finished handle must leave multi before it can be added again with the next body. The
         message is not valid after this call, so its result and handle are read beforehand. */
      curl_multi_remove_handle(multi, e);
      if (next < n) {
        curl_easy_setopt(e, CURLOPT_POSTFIELDS, bodies[next]);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, lengths[next]);
        ++next;
        curl_multi_add_handle(multi, e);
        /* curl_multi_perform set running before this transfer was added. Without the increment,
           adding the last body while running is 0 would end the loop with that request unsent. */
        ++running;
      }
    }
    /* Sleeps until there is network activity or one second has passed, instead of spinning on
       curl_multi_perform. */
    if (running) curl_multi_poll(multi, NULL, 0, 1000, NULL);
  } while (running || next < n);
  clock_gettime(CLOCK_MONOTONIC, &ended);
  /* bench-doccheck splits this line at the spaces and takes the third figure as the time, so the
     order and the number of figures must stay. */
  printf("%d %d %.6f\n", ok, failed,
         (double)(ended.tv_sec - began.tv_sec) + (double)(ended.tv_nsec - began.tv_nsec) / 1e9);
  for (int h = 0; h < kParallel; ++h) curl_easy_cleanup(handles[h]);
  curl_multi_cleanup(multi);
  curl_slist_free_all(headers);
  curl_global_cleanup();
  free(bodies);
  free(lengths);
  free(all);
  return 0;
}
