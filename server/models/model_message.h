// The notices and personal messages of the payment server, kept on the
// phone: ModelMessage fetches them with "GetPublicNotice", asking only for
// items newer than the highest code already received, and keeps them in
// the message store (one SQLite file, every item tagged with its owner's
// mobile number) with their read state. DataUtil is the small wrapper
// around that store; MessageList is one stored item.
//
// Everything here is meant for the main thread, as the store's context of
// changed and deleted items is; the highest-code accessors may be called
// from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value_fwd.h"
#include "server/py_conn_request_target.h"

// One stored notice or personal message. The message centre changes `read`
// and then saves the store (ModelMessage::saveMsg).
class MessageList {
 public:
  std::string type;        // "2": a personal message; anything else: a public notice
  std::string noticeCode;  // the server's code; lists are sorted by it, descending
  std::string noticeTitle;
  std::string noticeContent;
  std::optional<double> effectTime;  // the instant; nothing when the text did not read
  std::string phone;                 // the owner: the session's mobile number when stored
  bool read = false;

  // The item's row in the store; 0 while it is not stored.
  std::int64_t objectID() const { return id_; }

 private:
  friend class DataUtil;
  std::int64_t id_ = 0;
};

// A notice as a plain record: its code, its text and whether it is new.
struct AbstractNotice {
  std::string code;
  std::string content;
  bool isNew = false;
};

// What a query of the store matches; an empty member matches everything.
struct MessageQuery {
  std::optional<std::string> phone;
  std::optional<bool> personal;  // type "2", resp. any other type
  std::optional<bool> read;
};

// The message store: a SQLite file with one table of items. Items handed
// out by query() are the store's own objects (the same row gives the same
// object while someone holds it); changes made to them, insertions and
// deletions are written by the next saveContext(). One connection, used
// under the wrapper's lock.
class DataUtil {
 public:
  // Documents/"Message.sqlite".
  static std::string defaultPath();

  // Opens the store at `path`, creating it when it does not exist. A file
  // that cannot be read as this store is moved aside to `path` +
  // ".unreadable" and a new, empty store takes its place (wasReset()).
  explicit DataUtil(std::string path = defaultPath());
  ~DataUtil();
  DataUtil(const DataUtil&) = delete;
  DataUtil& operator=(const DataUtil&) = delete;

  const std::string& path() const { return path_; }
  // Whether the store is usable; when not, queries find nothing and saves fail.
  bool isOpen() const;
  // Whether an unreadable file was replaced by an empty store on opening.
  bool wasReset() const { return wasReset_; }

  // The matching stored items, sorted by noticeCode descending (the newer
  // of two items with one code first). Items deleted but not yet saved are
  // left out.
  std::vector<std::shared_ptr<MessageList>> query(const MessageQuery& predicate);
  std::int64_t count(const MessageQuery& predicate);

  // A new item, written by the next saveContext(). An item whose owner,
  // type and code are already stored is not stored again: its title,
  // content and effect time replace the stored ones, its read state stays.
  void insertNewObject(std::shared_ptr<MessageList> item);
  // Removes the item (written by the next saveContext()).
  void deleteNSManagedObject(const std::shared_ptr<MessageList>& item);
  // Writes insertions, deletions and changed items in one transaction when
  // there is anything to write. False when the write failed (nothing of it
  // is kept).
  bool saveContext();

 private:
  struct Impl;
  std::string path_;
  bool wasReset_ = false;
  std::mutex mutex_;
  std::unique_ptr<Impl> impl_;
};

class ModelMessage : public PyConnRequestTarget, public std::enable_shared_from_this<ModelMessage> {
 public:
  using Items = std::vector<std::shared_ptr<MessageList>>;
  using MessageCallback = std::function<void(const Items&)>;

  // Opens the store; use shareModelMessage().
  ModelMessage();
  ~ModelMessage() override;

  // The one instance; the first call opens the store.
  static std::shared_ptr<ModelMessage> shareModelMessage();

  // Runs the callback at once, when given, with the stored items of the
  // kind (true: personal messages; false: notices).
  static void oldMessage(bool personal, const MessageCallback& requestMessage);
  // Gives the stored items at once (as oldMessage), keeps the callback
  // (replacing an earlier one, also by nothing) for the answer that brings
  // new items, and asks the server for that kind.
  static void newMessage(bool personal, MessageCallback requestMessage);

  // Sends "GetPublicNotice" for the kind, asking for codes after the
  // highest one received; nothing when the action is switched off.
  void requestMessage(bool personal);
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void requestFailed(const std::shared_ptr<net::Request>& request) override;
  bool respondsToRequestFailed() const override { return true; }

  // Stores a batch of item dictionaries for the signed-in user: the first
  // item's kind and code become that kind's highest code, every new item
  // is stored unread (an item stored before takes the newer text and keeps
  // its read state), the store is saved and the pending callback runs.
  void saveMsgList(const platform::Value& items);

  // The signed-in user's items of the kind, by noticeCode descending.
  Items getMessageList(bool personal);
  // The signed-in user's unread items, both kinds together.
  static std::int64_t newMessageCount();
  static bool getHaveNew();
  // The content of the signed-in user's newest notice, else of the newest
  // personal message, else the empty text.
  static std::string getNewMessage();

  void deleteObject(const std::shared_ptr<MessageList>& item);
  // Saves the store (after the message centre has set `read`).
  void saveMsg();

  // The highest code received of the kind for the signed-in user, under
  // the user default "<mobileNo>_maxMessage" resp. "<mobileNo>_maxNotice";
  // "00000000" when there is none.
  static void setMessageMaxCode(const std::string& code, bool flag);
  static std::string getMessageMaxCode(bool flag);

  const std::shared_ptr<DataUtil>& dataUtil() const { return dataUtil_; }

 private:
  static std::string sessionMobile();
  static std::string maxCodeKey(const std::string& owner, bool flag);
  static void setMaxCode(const std::string& owner, const std::string& code, bool flag);
  static std::string maxCode(const std::string& owner, bool flag);
  static void clearMaxCodes();
  void store(const platform::Value& items, const std::string& owner);

  std::shared_ptr<DataUtil> dataUtil_;
  std::mutex mutex_;  // guards newMessage_
  MessageCallback newMessage_;
  // The owner (the session's mobile number when it was sent) of each
  // request under way: an answer is stored for the user who asked.
  std::map<const net::Request*, std::string> owners_;
};
