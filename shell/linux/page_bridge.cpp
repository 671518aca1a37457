/*
 * Connects the pages' script to the shell. install_bridge injects the bridge script with the
 * process's token and registers the message handler; each message then reaches on_page_message,
 * which reads it as JSON and passes it to route_page_call, where the caller is checked and the
 * call is dispatched as a command or run as a built-in operation. Answers may come from any
 * thread, but script_reply brings them back to the loop thread, where WebKit's objects must be
 * used. Events take the other direction through emit_to_page.
 */
#include "page_bridge.h"

#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include "asset_scheme.h"
#include "gobject_ptr.h"
#include "gtk_app.h"
#include "hydrel_bridge_js.h"
#include "hydrel_emit_event_js.h"
#include "once_reply.h"
#include "permissions.h"
#include "shell/autostart.h"
#include "web_window.h"

namespace shell::gtk {
namespace {

using nlohmann::json;

constexpr const char* kHandlerName = "hydrelShell";

// WebKit's reply to one page call. Touched and released on the loop thread only.
struct ScriptReplyHandle {
  // Takes its own references to both objects, since the answer may be sent long after the signal
  // handler has returned.
  ScriptReplyHandle(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(ref_object(c)) {}
  ~ScriptReplyHandle() { webkit_script_message_reply_unref(reply); }
  WebKitScriptMessageReply* reply;
  GObjectPtr<JSCContext> context;
};

// The answer of a page call: whichever thread answers first claims it, and the envelope goes
// back to WebKit on the loop thread.
std::shared_ptr<CommandReply> script_reply(WebKitScriptMessageReply* reply, JSCContext* context,
                                           std::shared_ptr<LoopQueue> loop) {
  // The last owner may be a worker thread; the loop then lets go of WebKit's objects.
  std::shared_ptr<ScriptReplyHandle> handle(new ScriptReplyHandle(reply, context), [loop](ScriptReplyHandle* last) {
    if (loop->on_loop_thread())
      delete last;
    else
      loop->post([owned = std::shared_ptr<ScriptReplyHandle>(last)] {});
  });
  return std::make_shared<OnceReply>([handle, loop](std::string envelope) {
    // The task holds the handle itself, so the reply and its context stay alive until the envelope
    // is sent, even if the CommandReply is gone by then.
    auto task = [handle, text = std::move(envelope)] {
      GObjectPtr<JSCValue> value(jsc_value_new_string(handle->context.get(), text.c_str()));
      webkit_script_message_reply_return_value(handle->reply, value.get());
    };
    if (loop->on_loop_thread())
      task();
    else
      loop->post(std::move(task));
  });
}

// A script value as JSON; discarded when it is none, or holds a text that JSON cannot carry
// (a lone surrogate).
json value_to_json(JSCValue* value) {
  char* text = jsc_value_to_json(value, 0);
  // The last argument turns exceptions off: text that does not parse gives a discarded value,
  // which callers must test for before use.
  json parsed = json::parse(text ? text : "", nullptr, false);
  g_free(text);
  return parsed;
}

// Each member of an object on its own: the readable ones, and the first that is not.
json readable_members(JSCValue* object, std::optional<UnreadableArg>* unreadable = nullptr) {
  json members = json::object();
  g_auto(GStrv) names = jsc_value_object_enumerate_properties(object);
  for (char** name = names; name && *name; ++name) {
    GObjectPtr<JSCValue> member(jsc_value_object_get_property(object, *name));
    json parsed = value_to_json(member.get());
    if (!parsed.is_discarded()) {
      members[*name] = std::move(parsed);
    } else if (unreadable && !*unreadable) {
      // The parse is repeated with exceptions on only to obtain the error text, which becomes the
      // reason shown to the page. Only the first unreadable member is recorded.
      char* text = jsc_value_to_json(member.get(), 0);
      std::string reason = "not valid JSON";
      try {
        [[maybe_unused]] json checked = json::parse(text ? text : "");
      } catch (const json::exception& error) {
        reason = error.what();
      }
      g_free(text);
      *unreadable = UnreadableArg{*name, reason};
    }
  }
  return members;
}

// Returning TRUE tells WebKit that the message is handled and that the reply, already referenced
// by script_reply, may be answered later.
gboolean on_page_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& window = *static_cast<WebWindow*>(data);
  auto answer = script_reply(reply, jsc_value_get_context(value), window.app().loop_queue());
  if (!window.alive()) {
    answer->reject("window " + window.label() + " is closed");
    return TRUE;
  }
  // The address is taken from the view and not from the message, so a page cannot state it for
  // itself.
  const char* uri = webkit_web_view_get_uri(window.web_view());
  json message = value_to_json(value);
  std::optional<UnreadableArg> unreadable;
  // One bad text spoils the JSON of the whole message. With args {"a": 1, "b": a lone surrogate},
  // reading member by member still recovers token, op and command, then a, and records b as
  // unreadable.
  if (message.is_discarded() && jsc_value_is_object(value)) {
    // The call still meets every check; only an argument that cannot be read is refused.
    message = readable_members(value);
    GObjectPtr<JSCValue> args(jsc_value_object_get_property(value, "args"));
    if (!message.contains("args") && !jsc_value_is_undefined(args.get())) {
      if (jsc_value_is_object(args.get())) message["args"] = readable_members(args.get(), &unreadable);
      // Covers args that are not an object, or whose members read well one by one although the
      // whole did not.
      if (!unreadable) unreadable = UnreadableArg{"args", "not valid JSON"};
    }
  }
  route_page_call(window, uri ? uri : "", message, std::move(answer), unreadable);
  return TRUE;
}

void answer_status(CommandReply& reply, const platform::Status& status) {
  if (status)
    reply.resolve(nullptr);
  else
    reply.reject(status.error());
}

}  // namespace

void install_bridge(WebKitUserContentManager* content, WebWindow* window) {
  std::string source(reinterpret_cast<const char*>(hydrel_bridge_js), hydrel_bridge_js_size);
  static constexpr std::string_view kTokenSlot = "@BRIDGE_TOKEN@";
  // The token goes into the source before the script object is made from it. The bridge has to
  // send it back with each call, where route_page_call compares it.
  if (auto at = source.find(kTokenSlot); at != std::string::npos)
    source.replace(at, kTokenSlot.size(), window->app().bridge_token());
  // The script, and the token with it, goes only into the top frame of pages that match this
  // pattern. The list ends with a null pointer.
  const char* own_pages[] = {"hydrel-app://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, own_pages, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // The handler, unlike the script, is not bound to the pattern above, so route_page_call has to
  // check the address and the token on each call.
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kHandlerName, nullptr);
  std::string signal = std::string("script-message-with-reply-received::") + kHandlerName;
  // The window is passed as a plain pointer, so it must outlive this connection.
  g_signal_connect(content, signal.c_str(), G_CALLBACK(on_page_message), window);
}

// The checks run in a fixed order: first the page and token, then the shape of the call, and only
// then what it asks for. Each path answers the reply or passes it on, since a page call left
// without an answer would stay pending.
void route_page_call(WebWindow& window, std::string_view page_url, const json& message,
                     std::shared_ptr<CommandReply> reply, const std::optional<UnreadableArg>& unreadable) {
  GtkApp& app = window.app();
  auto token = message.is_object() ? message.find("token") : message.end();
  bool from_bridge = token != message.end() && token->is_string() && *token == app.bridge_token();
  if (!is_app_url(page_url) || !from_bridge)
    return reply->reject("shell calls are accepted only from the program's own pages");
  if (!message.contains("op") || !message["op"].is_string()) return reply->reject("malformed shell call");
  const std::string op = message["op"];

  // Commands leave the function before check_permission; the capabilities are consulted here only
  // for the built-in operations further down.
  if (op == "invoke") {
    auto command = message.find("command");
    if (command == message.end() || !command->is_string()) return reply->reject("malformed shell call");
    // Tested only after the command name is known to be a string, because the message to the page
    // quotes it.
    if (unreadable) {
      return reply->reject("invalid args `" + unreadable->name + "` for command `" + command->get<std::string>() +
                           "`: " + unreadable->reason);
    }
    auto args = message.find("args");
    // Missing args become an empty object, so a command without arguments does not receive null.
    app.dispatch_command(CommandCall{*command, args == message.end() ? json::object() : *args, window.label()},
                         std::move(reply));
    return;
  }

  if (auto allowed = check_permission(app.context().capabilities, window.label(), op); !allowed)
    return reply->reject(allowed.error());
  // Nothing has to be registered, because emit sends events to pages whether or not they listen.
  // Passing the permission check is the whole answer.
  if (op == "event.listen") return reply->resolve(nullptr);
  if (op == "window.minimize") return answer_status(*reply, window.minimize());
  if (op == "window.hide") return answer_status(*reply, window.hide());
  if (op == "window.close") return answer_status(*reply, window.request_close());
  if (op == "window.startDragging") return answer_status(*reply, window.start_dragging());
  if (op == "window.setShape") {
    auto rects = message.find("rects");
    // Missing rects are passed on as a JSON null, which leaves their meaning to set_shape.
    return answer_status(*reply, window.set_shape(rects == message.end() ? json() : *rects));
  }

  const auto& autostart = app.autostart_config();
  // The operations below need this configuration, so one that does not belongs above this line.
  if (!autostart) return reply->reject("start at log-on is not set up");
  if (op == "autostart.isEnabled") {
    auto enabled = autostart_is_enabled(*autostart);
    return enabled ? reply->resolve(*enabled) : reply->reject(enabled.error());
  }
  if (op == "autostart.enable") return answer_status(*reply, autostart_enable(*autostart));
  if (op == "autostart.disable") return answer_status(*reply, autostart_disable(*autostart));
  reply->reject("unknown shell operation " + op);
}

void emit_to_page(WebKitWebView* view, std::string_view event, const std::string& payload_json) {
  // Both texts travel as arguments, never spliced into script.
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(std::string(event).c_str()));
  g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
  // With no callback, nothing waits for the script and its failure is not reported here. The
  // length of -1 means the script text is read up to its terminating zero, and the null world name
  // selects the page's own script world.
  webkit_web_view_call_async_javascript_function(view, reinterpret_cast<const char*>(hydrel_emit_event_js), -1, g_variant_builder_end(&args), nullptr, nullptr,
                                                 nullptr, nullptr, nullptr);
}

}  // namespace shell::gtk
