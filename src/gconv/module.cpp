// The entry points that glibc looks up in a gconv module: gconv_init when
// a step of ours is set up, gconv for each conversion call, gconv_end when
// the step goes.  One step object serves every descriptor of the same
// conversion, and gconv runs in many threads at once: the step's data is
// a pointer to constant data, and each descriptor's state lives in its
// state word only.  gconv follows glibc's own skeleton (iconv/skeleton.c):
// when ours is not the last step it converts into its own buffer and calls
// the next step itself, redoing its conversion up to exactly what the next
// one took; and it returns only the results glibc's callers accept.
#include <gconv.h>

#include <cstring>

#include "charsets.h"
#include "next_step.h"
#include "step_run.h"

namespace {

using cjk::gconv::StepPlan;

// The longest input and output of one character.  HZ may add an escape
// around a character it writes ("~}" before a 7-bit byte, "~{" before a
// pair) and reads one in front of a pair.
void set_sizes(__gconv_step* step, const StepPlan& plan) {
    const bool utf8 = plan.unicode == cjk::UnicodeForm::utf8;
    const int legacy_max = plan.charset->hz ? 4 : 2;
    const int unicode_min = utf8 ? 1 : 4;
    const int unicode_max = utf8 ? 4 : 4;
    if (plan.decoding) {
        step->__min_needed_from = 1;
        step->__max_needed_from = legacy_max;
        step->__min_needed_to = unicode_min;
        step->__max_needed_to = utf8 ? 3 : 4;
    } else {
        step->__min_needed_from = unicode_min;
        step->__max_needed_from = unicode_max;
        step->__min_needed_to = 1;
        step->__max_needed_to = legacy_max;
    }
}

int state_of(const __gconv_step_data* data) { return data->__statep->__count; }
void set_state(__gconv_step_data* data, int state) { data->__statep->__count = state; }

// do_flush: 1 writes what returns the output to its initial state and
// resets, 2 only resets; both then flush the steps after ours.
int flush(const StepPlan& plan, __gconv_step* step, __gconv_step_data* data,
          size_t* irreversible, int do_flush, int consume_incomplete) {
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    __gconv_fct next = last ? nullptr : cjk::gconv::next_function(step + 1);
    int status = __GCONV_OK;
    if (do_flush == 1) {
        unsigned char* const start = data->__outbuf;
        unsigned char* out = start;
        const int saved = state_of(data);
        int state = saved;
        status = cjk::gconv::finish_step(plan, state, out, data->__outbufend);
        set_state(data, state);
        if (status != __GCONV_OK)
            return status;
        if (last) {
            data->__outbuf = out;
            return __GCONV_OK;
        }
        if (out > start) {
            const unsigned char* taken = start;
            const int result = next(step + 1, data + 1, &taken, out, nullptr, irreversible, 0,
                                    consume_incomplete);
            if (result != __GCONV_EMPTY_INPUT) {
                if (taken != out)
                    set_state(data, saved); // the escape did not go out: it is still owed
                return result;
            }
        }
    } else {
        std::memset(data->__statep, 0, sizeof *data->__statep);
        if (last)
            return __GCONV_OK;
    }
    return next(step + 1, data + 1, nullptr, nullptr, nullptr, irreversible, do_flush,
                consume_incomplete);
}

int convert(const StepPlan& plan, __gconv_step* step, __gconv_step_data* data,
            const unsigned char** inptrp, const unsigned char* inend,
            unsigned char** outbufstart, size_t* irreversible, int consume_incomplete) {
    const bool last = (data->__flags & __GCONV_IS_LAST) != 0;
    const bool skip_errors = (data->__flags & __GCONV_IGNORE_ERRORS) != 0;
    __gconv_fct next = last ? nullptr : cjk::gconv::next_function(step + 1);
    unsigned char* out = outbufstart == nullptr ? data->__outbuf : *outbufstart;
    unsigned char* const out_end = data->__outbufend;
    std::size_t skipped = 0;
    int status;
    for (;;) {
        const unsigned char* const in_start = *inptrp;
        unsigned char* const out_start = out;
        const int saved = state_of(data);
        int state = saved;
        status = cjk::gconv::run_step(plan, state, *inptrp, inend, out, out_end, skip_errors,
                                      skipped);
        set_state(data, state);
        if (outbufstart != nullptr) {
            // Called to convert into a buffer of the caller's (glibc's own
            // error handling): nothing more to do.
            *outbufstart = out;
            return status;
        }
        ++data->__invocation_counter;
        if (last) {
            data->__outbuf = out;
            if (irreversible != nullptr)
                *irreversible += skipped;
            return status;
        }
        if (out > out_start) {
            const unsigned char* taken = data->__outbuf;
            const int result = next(step + 1, data + 1, &taken, out, nullptr, irreversible, 0,
                                    consume_incomplete);
            if (result != __GCONV_EMPTY_INPUT) {
                if (taken != out) {
                    // The next step took only part of our output: convert
                    // again from where this round began, up to exactly
                    // there, so that the input left is what it did not get.
                    *inptrp = in_start;
                    out = out_start;
                    int again = saved;
                    std::size_t recounted = 0;
                    cjk::gconv::run_step(plan, again, *inptrp, inend, out,
                                         const_cast<unsigned char*>(taken), skip_errors,
                                         recounted);
                    set_state(data, again);
                    if (out == out_start)
                        --data->__invocation_counter;
                }
                status = result;
            } else if (status == __GCONV_FULL_OUTPUT) {
                status = __GCONV_OK; // all taken: room for another round
            }
        }
        if (status != __GCONV_OK)
            return status;
        out = data->__outbuf;
    }
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) int gconv_init(__gconv_step* step) {
    const StepPlan* plan = cjk::gconv::plan_for(step->__from_name, step->__to_name);
    if (plan == nullptr)
        return __GCONV_NOCONV;
    step->__data = const_cast<StepPlan*>(plan); // constant data, never written
    set_sizes(step, *plan);
    step->__stateful = plan->charset->hz ? 1 : 0;
    return __GCONV_OK;
}

__attribute__((visibility("default"))) void gconv_end(__gconv_step*) {}

__attribute__((visibility("default"))) int gconv(__gconv_step* step, __gconv_step_data* data,
                                                  const unsigned char** inptrp,
                                                  const unsigned char* inend,
                                                  unsigned char** outbufstart,
                                                  size_t* irreversible, int do_flush,
                                                  int consume_incomplete) {
    const StepPlan& plan = *static_cast<const StepPlan*>(step->__data);
    if (do_flush != 0)
        return flush(plan, step, data, irreversible, do_flush, consume_incomplete);
    return convert(plan, step, data, inptrp, inend, outbufstart, irreversible,
                   consume_incomplete);
}

} // extern "C"
